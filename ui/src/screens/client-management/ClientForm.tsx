import type { DesktopAppSettings } from "../../shared/app-state";

export interface ClientFormProps {
  editing: boolean;
  name: string;
  notes: string;
  settings: DesktopAppSettings;
  onNameChange(name: string): void;
  onNotesChange(notes: string): void;
  onSubmit(): void;
  onCancelEditing(): void;
  onUpdateSettings(settings: DesktopAppSettings): void;
}

/**
 * Creates or edits one client. Deliberately not a <form>: Enter in a field must not save a
 * half-typed client.
 */
export function ClientForm(props: ClientFormProps) {
  const { editing, settings } = props;
  return (
    <div className="stack">
      <p className="eyebrow">{editing ? "Edit client" : "Create client"}</p>
      <h2>{editing ? "Update client details" : "Add a new client"}</h2>
      <input
        type="text"
        aria-label="Client name"
        placeholder="Client name"
        value={props.name}
        onChange={(event) => props.onNameChange(event.target.value)}
      />
      <textarea
        rows={5}
        aria-label="Notes"
        placeholder="Notes"
        value={props.notes}
        onChange={(event) => props.onNotesChange(event.target.value)}
      />
      <label className="desktop-toggle">
        <span className="desktop-toggle-copy">
          <strong>Share anonymous usage data</strong>
          <small>
            Helps us understand which videos are opened and saved. Only this device UUID and video number are sent.
          </small>
        </span>
        <input
          type="checkbox"
          checked={settings.shareAnonymousUsageData}
          onChange={(event) => props.onUpdateSettings({ ...settings, shareAnonymousUsageData: event.target.checked })}
        />
      </label>
      <div className="button-row">
        <button type="button" onClick={props.onSubmit}>
          {editing ? "Save changes" : "Create client"}
        </button>
        {editing && (
          <button type="button" className="secondary-button" onClick={props.onCancelEditing}>
            Cancel
          </button>
        )}
      </div>
    </div>
  );
}
