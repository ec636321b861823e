import type { ReactNode } from "react";

export interface ConfirmDialogProps {
  eyebrow: string;
  heading: string;
  message: string;
  confirmLabel: string;
  onConfirm(): void;
  onCancel(): void;
}

/** A modal question with a dangerous answer and a way back; it closes only through its buttons. */
export function ConfirmDialog(props: ConfirmDialogProps): ReactNode {
  return (
    <div className="confirm-overlay" role="dialog" aria-modal="true">
      <div className="confirm-card">
        <p className="eyebrow">{props.eyebrow}</p>
        <h2>{props.heading}</h2>
        <p className="muted">{props.message}</p>
        <div className="button-row">
          <button type="button" className="danger-button" onClick={props.onConfirm}>
            {props.confirmLabel}
          </button>
          <button type="button" className="secondary-button" onClick={props.onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
