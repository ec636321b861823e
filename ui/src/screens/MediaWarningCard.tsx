/** Tells the clinician that the installed scenario media could not be found. */
export function MediaWarningCard({ warning }: { warning: string }) {
  return (
    <section className="card">
      <p className="eyebrow">Bundled Media Warning</p>
      <p className="muted">{warning}</p>
    </section>
  );
}
