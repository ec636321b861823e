import { useEffect, useState } from "react";
import type { DesktopPatient } from "../../shared/app-state";
import type { WorkspaceOperations } from "../../state/workspace-props";

export interface ClientFormState {
  editedId: string | null;
  name: string;
  notes: string;
  setName(name: string): void;
  setNotes(notes: string): void;
  /** Fills the form with the stored client, dropping whatever the form held. */
  startEditing(patient: DesktopPatient): void;
  cancelEditing(): void;
  /** Creates or saves; a blank name is refused silently and the fields keep their texts. */
  submit(): void;
  /** A deleted client can no longer be edited. */
  forgetClient(patientId: string): void;
}

/**
 * The client form's state. It lives in the workspace component, not in the management screen,
 * so that it outlives an opened and closed workspace, editing included.
 */
export function useClientForm(
  patients: readonly DesktopPatient[],
  activePatientId: string | null,
  operations: Pick<WorkspaceOperations, "onCreatePatient" | "onUpdatePatient">,
): ClientFormState {
  const [editedId, setEditedId] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [notes, setNotes] = useState("");

  const clear = () => {
    setEditedId(null);
    setName("");
    setNotes("");
  };

  // Opening the client being edited discards unsaved typing: the form shows the stored details
  // again on return. The form is hidden while that client is open, so nothing visible is lost.
  useEffect(() => {
    if (editedId === null || editedId !== activePatientId) return;
    const patient = patients.find((candidate) => candidate.id === editedId);
    if (!patient) return;
    setName(patient.name);
    setNotes(patient.notes);
  }, [activePatientId, editedId, patients]);

  return {
    editedId,
    name,
    notes,
    setName,
    setNotes,
    startEditing(patient) {
      setEditedId(patient.id);
      setName(patient.name);
      setNotes(patient.notes);
    },
    cancelEditing: clear,
    submit() {
      if (name.trim() === "") return;
      if (editedId !== null) operations.onUpdatePatient(editedId, { name, notes });
      else operations.onCreatePatient({ name, notes });
      clear();
    },
    forgetClient(patientId) {
      if (patientId === editedId) clear();
    },
  };
}
