import { invokeCommand, isShellAvailable } from "./shell";
import { runShellJob, type JobProgress } from "./shell-jobs";

/**
 * Export, backup and restore. Each asks the clinician for a place in the desktop's own dialog and
 * then runs as a background job of the shell's, whose progress the page hears of. Unlike the other
 * wrappers these pass a failure on as its text: the clinician must learn why an export or a backup
 * did not happen. A cancelled dialog answers null.
 */

/** What the progress report needs of a scenario; the native side knows no catalog. */
export interface ScenarioSummary {
  id: number;
  title: string;
  prompt: string;
  difficulty: number;
}

export interface BackupSummary {
  path: string;
  clientCount: number;
  /** Media files: videos and their posters. */
  fileCount: number;
  bytes: number;
}

/** A backup file the clinician chose; `backup` names it for `restoreBackup`. */
export interface BackupChoice {
  backup: string;
  createdAt: string;
  clientCount: number;
  fileCount: number;
  bytes: number;
}

export type RestoreMode = "replace" | "merge";

export interface RestoreSummary {
  clientCount: number;
  filesRestored: number;
}

/** The transfers, as the screens tell them apart. */
export type TransferJob = "export" | "backup" | "restore";

/** Whether this page can export, back up and restore: only inside the desktop shell. */
export const transfersAvailable = (): boolean => isShellAvailable();

/** The failure's text as the shell gave it. */
export const failureText = (error: unknown): string => (typeof error === "string" ? error : String(error));

export async function exportClient(
  patientId: string,
  scenarios: readonly ScenarioSummary[],
  onProgress: (progress: JobProgress) => void,
): Promise<string | null> {
  return (await runShellJob("export_client", { patientId, scenarios }, onProgress)) as string | null;
}

export async function backUpWorkspace(onProgress: (progress: JobProgress) => void): Promise<BackupSummary | null> {
  return (await runShellJob("back_up_workspace", {}, onProgress)) as BackupSummary | null;
}

export async function chooseBackup(): Promise<BackupChoice | null> {
  return (await runShellJob("choose_backup", {}, () => undefined)) as BackupChoice | null;
}

export async function restoreBackup(
  backup: string,
  mode: RestoreMode,
  onProgress: (progress: JobProgress) => void,
): Promise<RestoreSummary> {
  return (await runShellJob("restore_backup", { backup, mode }, onProgress)) as RestoreSummary;
}

/** Asks the running transfer to stop; it then fails with "Cancelled.". */
export async function cancelTransfer(): Promise<void> {
  await invokeCommand("cancel_transfer");
}
