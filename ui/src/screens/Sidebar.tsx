import { APP_VERSION } from "../shared/version";

/** The application's identity beside client management; the theme hides it in a workspace. */
export function Sidebar() {
  return (
    <aside className="sidebar">
      <p className="eyebrow">Parlivo Desktop</p>
      <h1>Clinician Edition</h1>
      <p className="app-version">Version {APP_VERSION}</p>
      <p className="muted">
        Fully offline. Client data stays on this computer. The bundled installer includes the first 100 scenario videos.
      </p>
      <section className="card">
        <p className="muted">Choose a client from the management screen to open their private practice workspace.</p>
      </section>
    </aside>
  );
}
