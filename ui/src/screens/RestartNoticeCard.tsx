import { useState } from "react";

export const RESTART_NOTICE =
  "The interface stopped and was restarted. Everything saved is intact; a recording that was in progress was lost.";

/** Tells the clinician, until dismissed, that the interface came back after its page stopped. */
export function RestartNoticeCard() {
  const [dismissed, setDismissed] = useState(false);
  if (dismissed) return null;
  return (
    <section className="card restart-notice" role="status">
      <p className="eyebrow">Interface restarted</p>
      <p className="muted">{RESTART_NOTICE}</p>
      <button type="button" className="secondary-button" onClick={() => setDismissed(true)}>
        Dismiss
      </button>
    </section>
  );
}
