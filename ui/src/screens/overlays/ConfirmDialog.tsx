import { useId, type ReactNode } from "react";
import { ModalDialog } from "./ModalDialog";

export interface ConfirmDialogProps {
  eyebrow: string;
  heading: string;
  message: string;
  confirmLabel: string;
  onConfirm(): void;
  onCancel(): void;
}

/**
 * A modal question with a dangerous answer and a way back: its buttons, or Escape as Cancel.
 * Focus starts on Cancel, so that a stray Enter deletes nothing.
 */
export function ConfirmDialog(props: ConfirmDialogProps): ReactNode {
  const headingId = useId();
  return (
    <ModalDialog labelId={headingId} cardClassName="confirm-card" onCancel={props.onCancel}>
      <p className="eyebrow">{props.eyebrow}</p>
      <h2 id={headingId}>{props.heading}</h2>
      <p className="muted">{props.message}</p>
      <div className="button-row">
        <button type="button" className="danger-button" onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
        <button type="button" className="secondary-button" data-initial-focus onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
