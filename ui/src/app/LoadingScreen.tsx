export function LoadingScreen() {
  return (
    <div className="desktop-shell loading-shell">
      <main className="content">
        <section className="card">
          <p className="eyebrow">Parlivo Desktop</p>
          <h1>Loading local workspace…</h1>
          <p className="muted">Opening the on-device client workspace and bundled scenario library.</p>
        </section>
      </main>
    </div>
  );
}
