import type { Ref } from "react";
import type { DesktopPatient, DesktopPatientProgress } from "../../shared/app-state";
import { BackupCard, type BackupCardProps } from "../transfers/BackupCard";
import { ClientForm, type ClientFormProps } from "./ClientForm";
import { ClientList } from "./ClientList";

export interface ClientManagementProps {
  form: ClientFormProps;
  patients: readonly DesktopPatient[];
  progress: readonly DesktopPatientProgress[];
  /** The manager card, scrolled back into view on returning from a workspace. */
  managerCardRef: Ref<HTMLElement>;
  onOpenClient(patientId: string): void;
  onEditClient(patient: DesktopPatient): void;
  onDeleteClient(patient: DesktopPatient): void;
  /** Backup and restore; absent without the desktop shell. */
  backup?: BackupCardProps;
}

export function ClientManagement(props: ClientManagementProps) {
  return (
    <>
      <section className="hero card">
        <div>
          <p className="eyebrow">Client management</p>
          <h2>Select a client to begin</h2>
          <p className="muted">
            Create a new client or open an existing one. Other clients stay hidden once a client workspace is open.
          </p>
        </div>
      </section>
      <section ref={props.managerCardRef} className="card client-manager-card">
        <div className="client-manager-grid">
          <ClientForm {...props.form} />
          <ClientList
            patients={props.patients}
            progress={props.progress}
            onOpen={props.onOpenClient}
            onEdit={props.onEditClient}
            onDelete={props.onDeleteClient}
          />
        </div>
      </section>
      {props.backup && <BackupCard {...props.backup} />}
    </>
  );
}
