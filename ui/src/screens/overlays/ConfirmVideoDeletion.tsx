import type { Scenario } from "../../catalog/scenarios";
import { ConfirmDialog } from "./ConfirmDialog";

export interface ConfirmVideoDeletionProps {
  scenario: Scenario;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmVideoDeletion({ scenario, onConfirm, onCancel }: ConfirmVideoDeletionProps) {
  return (
    <ConfirmDialog
      eyebrow="Delete saved video"
      heading={`Delete ${scenario.title}?`}
      message="This will remove the saved recording and combined video for this client from this computer."
      confirmLabel="Yes, delete video"
      onConfirm={onConfirm}
      onCancel={onCancel}
    />
  );
}
