import type { LibraryMode } from "./shown-scenarios";

export interface StatusCardsProps {
  mode: LibraryMode;
  todoCount: number;
  doneCount: number;
  onModeChange(mode: LibraryMode): void;
}

export function StatusCards({ mode, todoCount, doneCount, onModeChange }: StatusCardsProps) {
  const cardClass = (cardMode: LibraryMode, variant: string) =>
    `status-card ${variant}${cardMode === mode ? " active" : ""}`;
  return (
    <section className="hero card">
      <div className="journey-status-grid">
        <button type="button" className={cardClass("todo", "todo-status")} onClick={() => onModeChange("todo")}>
          <span className="status-title">To Do</span>
          <span className="status-count-line">
            <strong>{todoCount}</strong> videos not done yet
          </span>
          <span className="status-eyebrow">Ready to practice</span>
        </button>
        <button type="button" className={cardClass("done", "done-status")} onClick={() => onModeChange("done")}>
          <span className="status-title">Done</span>
          <span className="status-count-line">
            <strong>{doneCount}</strong> videos completed
          </span>
          <span className="status-eyebrow">Brave moments saved</span>
        </button>
      </div>
    </section>
  );
}
