import { vi } from "vitest";

export interface TrackedPromise {
  state: string;
}

/** Watches a promise from the start, so a rejection is handled the moment it happens. */
export function track(promise: Promise<unknown>): TrackedPromise {
  const tracked = { state: "pending" };
  promise.then(
    () => (tracked.state = "resolved"),
    (error: unknown) => (tracked.state = `rejected: ${error instanceof Error ? error.message : String(error)}`),
  );
  return tracked;
}

/** The state of a tracked promise once pending microtasks have run (fake timers required). */
export async function stateOf(tracked: TrackedPromise): Promise<string> {
  await vi.advanceTimersByTimeAsync(0);
  return tracked.state;
}
