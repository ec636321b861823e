import { useCallback, useReducer, useRef } from "react";
import type { JobProgress } from "../../bridge/shell-jobs";
import { SCENARIOS } from "../../catalog/scenarios";
import {
  backUpWorkspace,
  cancelTransfer,
  chooseBackup,
  exportClient,
  failureText,
  type BackupChoice,
  type RestoreMode,
  type RestoreSummary,
  type TransferJob,
} from "../../bridge/transfers";
import type { DesktopPatient } from "../../shared/app-state";
import { IDLE, transferReducer, type TransferPhase } from "./transfer-phase";
import { backedUpMessage, exportedMessage, restoredMessage } from "./transfer-texts";

const CANCELLED = "Cancelled.";

/** The catalog as far as the progress report shows it. */
const REPORT_SCENARIOS = SCENARIOS.map(({ id, title, prompt, difficulty }) => ({ id, title, prompt, difficulty }));

export interface Transfers {
  phase: TransferPhase;
  exportClient(patient: DesktopPatient): void;
  backUp(): void;
  restore(): void;
  chooseRestoreMode(mode: RestoreMode): void;
  /** Stops the job under way, or leaves the restore question unanswered. */
  cancel(): void;
  /** Closes the closing notice. */
  dismiss(): void;
}

export interface TransferInputs {
  clientCount: number;
  onRestoreBackup(backup: string, mode: RestoreMode, onProgress: (progress: JobProgress) => void): Promise<RestoreSummary>;
}

/** Export, backup and restore as the screens start them, one at a time. */
export function useTransfers({ clientCount, onRestoreBackup }: TransferInputs): Transfers {
  const [phase, dispatch] = useReducer(transferReducer, IDLE);
  const restoreInputs = useRef({ clientCount, onRestoreBackup });
  restoreInputs.current = { clientCount, onRestoreBackup };

  /** Hands a job's progress to the phase; the first report shows that its dialog was answered. */
  const progressOf = useCallback((job: TransferJob) => (progress: JobProgress) => dispatch({ type: "progress", job, ...progress }), []);

  /** Runs one transfer to its end: its result's message, silence when cancelled, or its failure. */
  const settle = useCallback(async <T>(job: TransferJob, work: Promise<T | null>, message: (result: T) => string) => {
    try {
      const result = await work;
      dispatch(result === null ? { type: "reset" } : { type: "finish", job, message: message(result) });
    } catch (error) {
      const text = failureText(error);
      dispatch(text === CANCELLED ? { type: "reset" } : { type: "fail", job, message: text });
    }
  }, []);

  // A new transfer starts only when none is under way; a closing notice gives way to it.
  const begin = (job: TransferJob, subject: string): boolean => {
    if (phase.kind !== "idle" && phase.kind !== "finished" && phase.kind !== "failed") return false;
    dispatch({ type: "choose", job, subject });
    return true;
  };

  const runRestore = useCallback(
    (choice: BackupChoice, mode: RestoreMode) => {
      dispatch({ type: "run", job: "restore", subject: "" });
      void settle("restore", restoreInputs.current.onRestoreBackup(choice.backup, mode, progressOf("restore")), restoredMessage);
    },
    [settle, progressOf],
  );

  return {
    phase,
    exportClient(patient) {
      if (!begin("export", patient.name)) return;
      void settle("export", exportClient(patient.id, REPORT_SCENARIOS, progressOf("export")), (folder: string) =>
        exportedMessage(patient.name, folder),
      );
    },
    backUp() {
      if (!begin("backup", "")) return;
      void settle("backup", backUpWorkspace(progressOf("backup")), backedUpMessage);
    },
    restore() {
      if (!begin("restore", "")) return;
      void (async () => {
        let choice: BackupChoice | null;
        try {
          choice = await chooseBackup();
        } catch (error) {
          dispatch({ type: "fail", job: "restore", message: failureText(error) });
          return;
        }
        if (choice === null) {
          dispatch({ type: "reset" });
        } else if (restoreInputs.current.clientCount > 0) {
          dispatch({ type: "ask-restore-mode", choice });
        } else {
          runRestore(choice, "replace");
        }
      })();
    },
    chooseRestoreMode(mode) {
      if (phase.kind === "asking-restore-mode") runRestore(phase.choice, mode);
    },
    cancel() {
      if (phase.kind === "asking-restore-mode") {
        dispatch({ type: "reset" });
      } else if (phase.kind === "running") {
        void cancelTransfer().catch(() => undefined);
      }
    },
    dismiss() {
      dispatch({ type: "reset" });
    },
  };
}
