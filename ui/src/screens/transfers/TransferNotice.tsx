import type { TransferPhase } from "./transfer-phase";
import { JOB_EYEBROWS } from "./transfer-texts";

/** How the last export, backup or restore ended, until dismissed. */
export function TransferNotice({ phase, onDismiss }: { phase: TransferPhase; onDismiss(): void }) {
  if (phase.kind !== "finished" && phase.kind !== "failed") return null;
  const failed = phase.kind === "failed";
  return (
    <section className={failed ? "card transfer-notice transfer-failed" : "card transfer-notice"} role={failed ? "alert" : "status"}>
      <p className="eyebrow">{failed ? `${JOB_EYEBROWS[phase.job]} failed` : JOB_EYEBROWS[phase.job]}</p>
      <p className="muted">{phase.message}</p>
      <button type="button" className="secondary-button" onClick={onDismiss}>
        Dismiss
      </button>
    </section>
  );
}
