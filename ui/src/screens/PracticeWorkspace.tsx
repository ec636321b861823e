import { APP_VERSION } from "../shared/version";
import type { PracticeWorkspaceProps } from "../state/workspace-props";

/** Stand-in for the screens: shows that the loaded workspace arrived. */
export function PracticeWorkspace({ patients, assetLoadWarning }: PracticeWorkspaceProps) {
  return (
    <div className="desktop-shell">
      <main className="content">
        <section className="card">
          <p className="eyebrow">Parlivo Desktop {APP_VERSION}</p>
          <h1>Client workspace</h1>
          <p className="muted" data-testid="client-count">
            {patients.length === 1 ? "1 client" : `${patients.length} clients`}
          </p>
          {assetLoadWarning && <p role="alert">{assetLoadWarning}</p>}
        </section>
      </main>
    </div>
  );
}
