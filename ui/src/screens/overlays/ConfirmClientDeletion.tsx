import type { DesktopPatient } from "../../shared/app-state";
import { ConfirmDialog } from "./ConfirmDialog";

export interface ConfirmClientDeletionProps {
  patient: DesktopPatient;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmClientDeletion({ patient, onConfirm, onCancel }: ConfirmClientDeletionProps) {
  return (
    <ConfirmDialog
      eyebrow="Delete client"
      heading={`Delete ${patient.name}?`}
      message="This will permanently remove the client profile and all saved videos for this client from this computer."
      confirmLabel="Yes, delete client"
      onConfirm={onConfirm}
      onCancel={onCancel}
    />
  );
}
