import { APP_VERSION } from "../../shared/version";
import type { LibraryMode } from "./shown-scenarios";

export interface WorkspaceTopBarProps {
  clientName: string;
  mode: LibraryMode;
  onMainMenu(): void;
  onModeChange(mode: LibraryMode): void;
  /** Copies the client's videos and a progress report out of the app; absent without the desktop shell. */
  onExport?: () => void;
}

export function WorkspaceTopBar({ clientName, mode, onMainMenu, onModeChange, onExport }: WorkspaceTopBarProps) {
  // The current mode's button is the primary one; the other is secondary.
  const modeClass = (buttonMode: LibraryMode) => (buttonMode === mode ? undefined : "secondary-button");
  return (
    <section className="detail-topbar workspace-topbar">
      <div className="workspace-topbar-heading">
        <p className="eyebrow">Client workspace</p>
        <h2>{clientName}</h2>
        <p className="app-version">Version {APP_VERSION}</p>
      </div>
      <div className="workspace-topbar-actions">
        <button type="button" className="ghost-button" onClick={onMainMenu}>
          Main Menu
        </button>
        <button type="button" className={modeClass("todo")} onClick={() => onModeChange("todo")}>
          Create New Video
        </button>
        <button type="button" className={modeClass("done")} onClick={() => onModeChange("done")}>
          Watch Recorded Videos
        </button>
        {onExport && (
          <button type="button" className="ghost-button" onClick={onExport}>
            Export…
          </button>
        )}
      </div>
    </section>
  );
}
