/**
 * Waits on media elements pair an event with a timer. Running out of time counts as success:
 * some elements (and this web view without compositing) never fire the event, and the caller
 * is better served by carrying on with whatever frame is there.
 */

export const HAVE_METADATA = 1;
export const HAVE_CURRENT_DATA = 2;

export const SEEK_TIMEOUT_MS = 1200;
export const FRAME_WAIT_DEFAULT_MS = 900;
const SEEK_END_MARGIN_SECONDS = 0.05;
const SEEK_TOLERANCE_SECONDS = 0.03;

function seekTarget(duration: number, time: number): number {
  if (Number.isFinite(duration)) return Math.min(Math.max(time, 0), Math.max(0, duration - SEEK_END_MARGIN_SECONDS));
  // Freshly recorded WebM often reports an infinite duration until it is read to the end.
  return Math.max(time, 0);
}

interface ElementWaitOptions {
  /** Events after which `accept` is asked whether the wait is over (every one ends it by default). */
  success: readonly string[];
  /** The element's "error" event fails the wait with this text. */
  failureText: string;
  accept?: () => boolean;
  /** A timer that ends the wait, as a success or with the failure text. */
  timeout?: { ms: number; succeeds: boolean };
}

interface ElementWait {
  promise: Promise<void>;
  /** Ends the wait as a success now, unless it has already ended. */
  succeed(): void;
}

/**
 * Listens on a media element until the first outcome; the wait settles exactly once, and at
 * that moment every listener and the timer are removed.
 */
export function waitOnElement(
  video: HTMLVideoElement,
  { success, failureText, accept = () => true, timeout }: ElementWaitOptions,
): ElementWait {
  let succeed: () => void = () => undefined;
  const promise = new Promise<void>((resolve, reject) => {
    let settled = false;
    const settle = (error?: Error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      for (const type of success) video.removeEventListener(type, onEvent);
      video.removeEventListener("error", onError);
      if (error) reject(error);
      else resolve();
    };
    const onEvent = () => {
      if (accept()) settle();
    };
    const onError = () => settle(new Error(failureText));
    for (const type of success) video.addEventListener(type, onEvent);
    video.addEventListener("error", onError);
    const timer = timeout ? setTimeout(() => (timeout.succeeds ? settle() : onError()), timeout.ms) : undefined;
    succeed = () => settle();
  });
  return { promise, succeed };
}

export function seekVideoTo(video: HTMLVideoElement, time: number, failureText: string): Promise<void> {
  const target = seekTarget(video.duration, time);
  const wait = waitOnElement(video, {
    success: ["seeked", "loadeddata"],
    failureText,
    timeout: { ms: SEEK_TIMEOUT_MS, succeeds: true },
  });
  if (Math.abs(video.currentTime - target) < SEEK_TOLERANCE_SECONDS && video.readyState >= HAVE_CURRENT_DATA) {
    wait.succeed();
  } else {
    video.currentTime = target;
  }
  return wait.promise;
}

/** Resolves once the element shows a frame, or after the cap; never fails. */
export function waitForVideoFrame(
  video: HTMLVideoElement | null | undefined,
  capMs: number = FRAME_WAIT_DEFAULT_MS,
): Promise<void> {
  return new Promise((resolve) => {
    let settled = false;
    let frameRequest: number | null = null;
    const settle = () => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (video) {
        if (frameRequest !== null) video.cancelVideoFrameCallback(frameRequest);
        video.removeEventListener("canplay", settle);
      }
      resolve();
    };
    const timer = setTimeout(settle, capMs);

    if (!video) {
      settle();
    } else if (typeof video.requestVideoFrameCallback === "function") {
      frameRequest = video.requestVideoFrameCallback(() => {
        frameRequest = null;
        settle();
      });
    } else if (video.readyState >= HAVE_CURRENT_DATA) {
      settle();
    } else {
      video.addEventListener("canplay", settle, { once: true });
    }
  });
}
