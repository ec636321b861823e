import { canvasToPngBlob } from "./canvas-png";
import { releaseMediaFile } from "./media-element-release";
import { HAVE_METADATA, seekVideoTo, waitOnElement } from "./video-waits";

export const POSTER_LOAD_FAILED = "Could not load the combined video poster frame.";
export const POSTER_SEEK_FAILED = "Could not capture the combined video poster frame.";
export const POSTER_CANVAS_FAILED = "Could not prepare the combined video poster frame.";
export const POSTER_ENCODE_FAILED = "Could not create the combined video poster image.";

const FALLBACK_POSTER_WIDTH = 1280;
const FALLBACK_POSTER_HEIGHT = 720;
/**
 * An element that reports neither data nor an error would otherwise hold a save open forever;
 * after this long the poster is given up and the save goes on without one.
 */
export const POSTER_LOAD_TIMEOUT_MS = 10_000;

/** 8% into the video, at least 0.5 s in, but never past 0.1 s before the end. */
export function posterFrameTime(duration: number): number {
  if (!Number.isFinite(duration) || duration <= 0) return 0.5;
  return Math.min(Math.max(0.5, 0.08 * duration), Math.max(0, duration - 0.1));
}

function loadVideo(video: HTMLVideoElement, url: string): Promise<void> {
  const wait = waitOnElement(video, {
    success: ["loadedmetadata", "loadeddata"],
    failureText: POSTER_LOAD_FAILED,
    timeout: { ms: POSTER_LOAD_TIMEOUT_MS, succeeds: false },
  });
  video.src = url;
  video.load();
  if (video.readyState >= HAVE_METADATA) wait.succeed();
  return wait.promise;
}

/** A PNG of one early frame of a video, taken on an element of its own. */
export async function capturePosterFrame(source: Blob | string): Promise<Blob> {
  const video = document.createElement("video");
  video.preload = "auto";
  video.muted = true;
  video.playsInline = true;
  const objectUrl = typeof source === "string" ? null : URL.createObjectURL(source);
  const url = objectUrl ?? (source as string);
  // Videos served by the shell come from another origin; without CORS the canvas is tainted.
  if (!url.startsWith("blob:")) video.crossOrigin = "anonymous";
  try {
    await loadVideo(video, url);
    await seekVideoTo(video, posterFrameTime(video.duration), POSTER_SEEK_FAILED);
    const canvas = document.createElement("canvas");
    canvas.width = video.videoWidth || FALLBACK_POSTER_WIDTH;
    canvas.height = video.videoHeight || FALLBACK_POSTER_HEIGHT;
    const context = canvas.getContext("2d");
    if (!context) throw new Error(POSTER_CANVAS_FAILED);
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    const poster = await canvasToPngBlob(canvas);
    if (!poster) throw new Error(POSTER_ENCODE_FAILED);
    return poster;
  } finally {
    if (objectUrl) URL.revokeObjectURL(objectUrl);
    releaseMediaFile(video);
  }
}
