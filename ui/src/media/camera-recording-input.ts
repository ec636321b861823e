import type { RecordingInput } from "./webm-recorder";

/** Used when the camera never reports its picture size. */
const FALLBACK_WIDTH = 640;
const FALLBACK_HEIGHT = 480;
const PICTURE_SIZE_WAIT_MS = 900;

/**
 * Resolves once the element knows its picture size, or after a short cap. Frame callbacks never
 * fire in this web view without compositing, so the size events are watched instead.
 */
function pictureSizeKnown(video: HTMLVideoElement): Promise<void> {
  if (video.videoWidth > 0) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      video.removeEventListener("resize", done);
      video.removeEventListener("loadedmetadata", done);
      resolve();
    };
    const timer = setTimeout(done, PICTURE_SIZE_WAIT_MS);
    video.addEventListener("resize", done);
    video.addEventListener("loadedmetadata", done);
  });
}

/**
 * Recorder input for a live camera stream: a hidden <video> plays the stream and is painted into
 * a canvas before each frame, and the stream's sound enters `audioContext`. Releasing it closes
 * the audio context and detaches the element; the stream's tracks stay with their owner.
 * `signal` releases it at once, even while it is still being made, so that its owner may end the
 * tracks right after aborting.
 */
export async function openCameraRecordingInput(
  stream: MediaStream,
  audioContext: AudioContext,
  signal?: AbortSignal,
): Promise<RecordingInput> {
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    signal?.removeEventListener("abort", release);
    // Detached without pause(): pausing a live stream can deadlock the web view's software
    // video path, while dropping the source tears its player down safely.
    video.srcObject = null;
    void audioContext.close().catch(() => undefined);
  };
  signal?.addEventListener("abort", release);
  try {
    signal?.throwIfAborted();
    await video.play();
    await pictureSizeKnown(video);
    const canvas = document.createElement("canvas");
    canvas.width = video.videoWidth || FALLBACK_WIDTH;
    canvas.height = video.videoHeight || FALLBACK_HEIGHT;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("The camera picture cannot be drawn.");
    if (released) throw new Error("The camera input was abandoned.");
    const audioSources = stream.getAudioTracks().length > 0 ? [audioContext.createMediaStreamSource(stream)] : [];
    return {
      canvas,
      beforeFrame: () => context.drawImage(video, 0, 0, canvas.width, canvas.height),
      audioContext,
      audioSources,
      release,
    };
  } catch (error) {
    release();
    throw error;
  }
}
