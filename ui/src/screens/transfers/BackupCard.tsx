export interface BackupCardProps {
  onBackUp(): void;
  onRestore(): void;
}

/** Backup and restore of the whole workspace, beside client management. */
export function BackupCard({ onBackUp, onRestore }: BackupCardProps) {
  return (
    <section className="hero card backup-card">
      <div>
        <p className="eyebrow">Backup</p>
        <h2>Keep every client safe</h2>
        <p className="muted">
          One file holds every client, their progress and their videos. Restore it on this computer or on a new one.
        </p>
      </div>
      <div className="button-row">
        <button type="button" onClick={onBackUp}>
          Back up…
        </button>
        <button type="button" className="secondary-button" onClick={onRestore}>
          Restore…
        </button>
      </div>
    </section>
  );
}
