import type { LevelDetailProps } from "./level-detail-props";

/** The level detail section: always in the document, shown only in detail mode. */
export function LevelDetail({
  scenario,
  active,
  sectionRef,
  onBackToVideoSelection,
  onBackToClientManagement,
}: LevelDetailProps) {
  return (
    <section ref={sectionRef} className={active ? "card detail-screen detail-screen-active" : "card detail-screen"}>
      <div className="detail-topbar">
        <button type="button" className="secondary-button" onClick={onBackToVideoSelection}>
          Back to video selection
        </button>
        <button type="button" className="ghost-button" onClick={onBackToClientManagement}>
          Back to client management
        </button>
      </div>
      <div className="toolbar">
        <div>
          <p className="eyebrow">Level detail</p>
          <h2>
            Video {scenario.id}: {scenario.title}
          </h2>
          <p className="muted">{scenario.prompt}</p>
        </div>
      </div>
      <div className="detail-grid" />
    </section>
  );
}
