import type { DesktopPatient, DesktopPatientProgress } from "../../shared/app-state";
import { clientProgressLine } from "./client-progress";

export interface ClientListProps {
  patients: readonly DesktopPatient[];
  progress: readonly DesktopPatientProgress[];
  onOpen(patientId: string): void;
  onEdit(patient: DesktopPatient): void;
  onDelete(patient: DesktopPatient): void;
}

/** The clients in stored order (newest first), each with its progress and actions. */
export function ClientList({ patients, progress, onOpen, onEdit, onDelete }: ClientListProps) {
  return (
    <div className="stack">
      <p className="eyebrow">Existing clients</p>
      <h2>{patients.length > 0 ? "Open a client workspace" : "No clients yet"}</h2>
      {patients.length > 0 ? (
        <div className="client-list-grid">
          {patients.map((patient) => (
            <article key={patient.id} className="client-list-card">
              <div className="stack">
                <strong>{patient.name}</strong>
                <p className="muted">{clientProgressLine(progress, patient.id)}</p>
                {patient.notes !== "" && <p className="muted">{patient.notes}</p>}
              </div>
              <div className="button-row">
                <button type="button" onClick={() => onOpen(patient.id)}>
                  Open client
                </button>
                <button type="button" className="secondary-button" onClick={() => onEdit(patient)}>
                  Edit
                </button>
                <button type="button" className="danger-button" onClick={() => onDelete(patient)}>
                  Delete
                </button>
              </div>
            </article>
          ))}
        </div>
      ) : (
        <p className="muted">Create the first client to start practicing.</p>
      )}
    </div>
  );
}
