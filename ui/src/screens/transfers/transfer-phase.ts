import type { BackupChoice, TransferJob } from "../../bridge/transfers";

/**
 * Where an export, backup or restore stands. One at a time: the screens draw the overlay, the
 * restore question or the closing notice from this alone.
 */
export type TransferPhase =
  | { kind: "idle" }
  /** The desktop's dialog is open, or the chosen backup is being looked at. */
  | { kind: "choosing"; job: TransferJob; subject: string }
  /** The workspace has clients: replace them or merge the backup in? */
  | { kind: "asking-restore-mode"; choice: BackupChoice }
  | { kind: "running"; job: TransferJob; subject: string; done: number; total: number }
  | { kind: "finished"; job: TransferJob; message: string }
  | { kind: "failed"; job: TransferJob; message: string };

export type TransferAction =
  | { type: "choose"; job: TransferJob; subject: string }
  | { type: "ask-restore-mode"; choice: BackupChoice }
  | { type: "run"; job: TransferJob; subject: string }
  | { type: "progress"; job: TransferJob; done: number; total: number }
  | { type: "finish"; job: TransferJob; message: string }
  | { type: "fail"; job: TransferJob; message: string }
  | { type: "reset" };

export const IDLE: TransferPhase = { kind: "idle" };

export function transferReducer(phase: TransferPhase, action: TransferAction): TransferPhase {
  switch (action.type) {
    case "choose":
      return { kind: "choosing", job: action.job, subject: action.subject };
    case "ask-restore-mode":
      return { kind: "asking-restore-mode", choice: action.choice };
    case "run":
      return { kind: "running", job: action.job, subject: action.subject, done: 0, total: 0 };
    case "progress":
      // Reports of the job under way only; the first one shows that the dialog was answered.
      if ((phase.kind !== "choosing" && phase.kind !== "running") || phase.job !== action.job) return phase;
      return { kind: "running", job: phase.job, subject: phase.subject, done: action.done, total: action.total };
    case "finish":
      return { kind: "finished", job: action.job, message: action.message };
    case "fail":
      return { kind: "failed", job: action.job, message: action.message };
    case "reset":
      return IDLE;
  }
}
