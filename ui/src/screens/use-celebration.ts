import { useCallback, useEffect, useRef, useState } from "react";

export const CELEBRATION_MS = 3900;

/**
 * Whether the save celebration shows. Each celebration clears itself CELEBRATION_MS after it
 * started; nothing else cancels that timer, only the component going away.
 */
export function useCelebration(): { celebrating: boolean; celebrate(): void } {
  const [celebrating, setCelebrating] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const celebrate = useCallback(() => {
    setCelebrating(true);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCelebrating(false);
    }, CELEBRATION_MS);
    timers.current.add(timer);
  }, []);

  return { celebrating, celebrate };
}
