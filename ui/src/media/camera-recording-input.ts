import { waitForVideoFrame } from "./video-waits";
import type { RecordingInput } from "./webm-recorder";

/** Used until the camera reports its picture size. */
const FALLBACK_WIDTH = 640;
const FALLBACK_HEIGHT = 480;

/**
 * Recorder input for a live camera stream: a hidden <video> plays the stream and is painted into
 * a canvas before each frame, and the stream's sound enters `audioContext`. Releasing it closes
 * the audio context and detaches the element; the stream's tracks stay with their owner.
 */
export async function openCameraRecordingInput(stream: MediaStream, audioContext: AudioContext): Promise<RecordingInput> {
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  const release = () => {
    video.pause();
    video.srcObject = null;
    void audioContext.close().catch(() => undefined);
  };
  try {
    await video.play();
    await waitForVideoFrame(video);
    const canvas = document.createElement("canvas");
    canvas.width = video.videoWidth || FALLBACK_WIDTH;
    canvas.height = video.videoHeight || FALLBACK_HEIGHT;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("The camera picture cannot be drawn.");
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
