import type { JobProgress } from "../../bridge/shell-jobs";

/** How far the combined video has come, as a bar and a whole percentage. */
export function CombineProgressBar({ progress: { done, total } }: { progress: JobProgress }) {
  const percent = total > 0 ? Math.min(100, Math.floor((done / total) * 100)) : 0;
  return (
    <div className="combine-progress">
      <progress max={100} value={percent} aria-label="Combined video progress" />
      <span className="combine-progress-percent">{percent}%</span>
    </div>
  );
}
