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

export function seekVideoTo(video: HTMLVideoElement, time: number, failureText: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const target = seekTarget(video.duration, time);
    let settled = false;
    const settle = (error?: Error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      video.removeEventListener("seeked", onArrived);
      video.removeEventListener("loadeddata", onArrived);
      video.removeEventListener("error", onError);
      if (error) reject(error);
      else resolve();
    };
    const onArrived = () => settle();
    const onError = () => settle(new Error(failureText));
    video.addEventListener("seeked", onArrived, { once: true });
    video.addEventListener("loadeddata", onArrived, { once: true });
    video.addEventListener("error", onError, { once: true });
    const timer = setTimeout(onArrived, SEEK_TIMEOUT_MS);

    if (Math.abs(video.currentTime - target) < SEEK_TOLERANCE_SECONDS && video.readyState >= HAVE_CURRENT_DATA) {
      settle();
      return;
    }
    video.currentTime = target;
  });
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
