import type { JobProgress } from "../bridge/shell-jobs";
import type { RestoreMode, RestoreSummary } from "../bridge/transfers";
import type {
  DesktopAppSettings,
  DesktopAssetPaths,
  DesktopPatient,
  DesktopPatientProgress,
} from "../shared/app-state";
import type { TakeCombinedVideo } from "../shared/combined-video";

/** What the clinician enters for a client. */
export interface PatientDetails {
  name: string;
  notes: string;
}

/** The operations the controller offers the screens; each builds from the latest state. */
export interface WorkspaceOperations {
  onCreatePatient(details: PatientDetails): void;
  onUpdatePatient(patientId: string, details: PatientDetails): void;
  /** null closes the workspace. */
  onSelectPatient(patientId: string | null): void;
  onDeletePatient(patientId: string): Promise<void>;
  onDeleteScenarioProgress(patientId: string, levelId: number): Promise<void>;
  onSaveComposite(patientId: string, levelId: number, combined: TakeCombinedVideo): Promise<void>;
  onUpdateSettings(settings: DesktopAppSettings): void;
  /**
   * Makes the chosen backup the workspace, or merges it in, then takes over the state the native
   * side now holds; the page's copy is never saved over it. Rejects with the failure's text.
   */
  onRestoreBackup(backup: string, mode: RestoreMode, onProgress: (progress: JobProgress) => void): Promise<RestoreSummary>;
}

/** Everything the screens draw from, handed down by the controller. */
export interface PracticeWorkspaceProps extends WorkspaceOperations {
  patients: readonly DesktopPatient[];
  progress: readonly DesktopPatientProgress[];
  activePatientId: string | null;
  settings: DesktopAppSettings;
  deviceUuid: string | null;
  assetPaths: DesktopAssetPaths | null;
  assetLoadWarning: string | null;
  /** The shell restarted this interface after its page stopped; what was saved is all there. */
  interfaceRestarted: boolean;
  /** The active client's media folder; kept for the screens, none shows it. */
  patientMediaPath: string | null;
}
