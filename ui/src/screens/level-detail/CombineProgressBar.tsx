import type { JobProgress } from "../../bridge/shell-jobs";

/**
 * How far the combined video has come, as a bar and a whole percentage. The web view paints in
 * software, and a changing `<progress>` or a text of changing width repaints far more than itself,
 * taking time from the composer and the bridge. So the bar is a fixed track whose fill only moves,
 * and the percentage sits in a box of fixed width: each step repaints just those few pixels.
 */
export function CombineProgressBar({ progress: { done, total } }: { progress: JobProgress }) {
  const percent = total > 0 ? Math.min(100, Math.floor((done / total) * 100)) : 0;
  return (
    <div className="combine-progress">
      <div
        className="combine-progress-track"
        role="progressbar"
        aria-label="Combined video progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="combine-progress-fill" style={{ transform: `translateX(${percent - 100}%)` }} />
      </div>
      <span className="combine-progress-percent">{percent}%</span>
    </div>
  );
}
