import type { CommandName } from "../bridge/shell";
import type { DesktopAppState, DesktopAssetPaths } from "../shared/app-state";
import { installFakeShell, type CommandHandler, type FakeShell, type FakeShellOptions } from "./fake-shell";

export type CommandHandlers = Partial<Record<CommandName, CommandHandler>>;

export const TEST_ASSETS: DesktopAssetPaths = {
  scenariosDir: "/res/scenarios",
  thumbnailsDir: "/res/thumbs",
  patientsDir: "/data/patients",
};

/**
 * A fake shell as the workspace meets it at start-up: it holds `stored`, names the asset folders,
 * makes client folders, and records every state the workspace saves. `extra` adds or replaces commands.
 */
export function installWorkspaceShell(
  stored: DesktopAppState,
  extra: CommandHandlers = {},
  options: FakeShellOptions = {},
): { shell: FakeShell; saved: DesktopAppState[] } {
  const saved: DesktopAppState[] = [];
  const shell = installFakeShell(
    {
      load_app_state: () => stored,
      load_asset_paths: () => TEST_ASSETS,
      get_or_create_device_uuid: () => "device-1",
      save_app_state: (args) => {
        saved.push(args!.state as DesktopAppState);
        return null;
      },
      ensure_patient_media_directory: (args) => `/data/patients/${String(args!.patientId)}`,
      ...extra,
    },
    options,
  );
  return { shell, saved };
}
