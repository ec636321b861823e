import { useEffect, useState } from "react";

const REFRESH_MS = 250;

/** Whole seconds as m:ss. */
export function formatElapsed(milliseconds: number): string {
  const seconds = Math.max(0, Math.floor(milliseconds / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The running time of a recording that began at `startedAt` (`performance.now()`). */
export function RecordingTimer({ startedAt }: { startedAt: number }) {
  const [now, setNow] = useState(() => performance.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(performance.now()), REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <span className="recording-timer" role="timer" aria-label="Recording time">
      {formatElapsed(now - startedAt)}
    </span>
  );
}
