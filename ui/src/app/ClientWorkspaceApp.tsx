import { PracticeWorkspace } from "../screens/PracticeWorkspace";
import { LoadingScreen } from "./LoadingScreen";
import { useWorkspaceState } from "../state/use-workspace-state";

/** The page's root: loading screen until start-up has answered, then the workspace for good. */
export function ClientWorkspaceApp() {
  const workspace = useWorkspaceState();
  return workspace.ready ? <PracticeWorkspace {...workspace.props} /> : <LoadingScreen />;
}
