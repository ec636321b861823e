import { useId } from "react";
import type { RestoreMode } from "../../bridge/transfers";
import { ModalDialog } from "../overlays/ModalDialog";
import type { TransferPhase } from "./transfer-phase";
import { JOB_EYEBROWS, progressLine, restoreQuestion, runningHeading } from "./transfer-texts";

export interface TransferOverlaysProps {
  phase: TransferPhase;
  clientCount: number;
  onChooseRestoreMode(mode: RestoreMode): void;
  onCancel(): void;
}

/** The progress of a transfer under way, or the restore's question, above everything else. */
export function TransferOverlays({ phase, clientCount, onChooseRestoreMode, onCancel }: TransferOverlaysProps) {
  const headingId = useId();
  if (phase.kind === "asking-restore-mode") {
    return (
      <ModalDialog labelId={headingId} cardClassName="confirm-card" onCancel={onCancel}>
        <p className="eyebrow">Restore</p>
        <h2 id={headingId}>Replace or merge?</h2>
        <p className="muted">{restoreQuestion(phase.choice, clientCount)}</p>
        <div className="button-row">
          <button type="button" onClick={() => onChooseRestoreMode("merge")}>
            Merge
          </button>
          <button type="button" className="danger-button" onClick={() => onChooseRestoreMode("replace")}>
            Replace
          </button>
          <button type="button" className="secondary-button" data-initial-focus onClick={onCancel}>
            Cancel
          </button>
        </div>
      </ModalDialog>
    );
  }
  if (phase.kind !== "running") return null;
  const heading = runningHeading(phase.job, phase.subject);
  return (
    <ModalDialog labelId={headingId} cardClassName="confirm-card transfer-card" onCancel={onCancel}>
      <p className="eyebrow">{JOB_EYEBROWS[phase.job]}</p>
      <h2 id={headingId}>{heading}</h2>
      <progress className="transfer-progress" max={Math.max(phase.total, 1)} value={phase.done} aria-labelledby={headingId} />
      <p className="muted">{progressLine(phase.done, phase.total)}</p>
      <div className="button-row">
        <button type="button" className="secondary-button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
