import { openCameraRecordingInput } from "../../media/camera-recording-input";
import { WebMRecorder } from "../../media/webm-recorder";

/** The camera and microphone of a take: the user-facing camera, sound on, nothing else asked. */
export function requestCamera(): Promise<MediaStream> {
  return navigator.mediaDevices.getUserMedia({ video: { facingMode: "user" }, audio: true });
}

/** A recorder on the camera stream; it owns `audioContext` from here on. `signal` lets go of the camera at once. */
export async function createResponseRecorder(
  stream: MediaStream,
  audioContext: AudioContext,
  signal: AbortSignal,
): Promise<WebMRecorder> {
  return new WebMRecorder(await openCameraRecordingInput(stream, audioContext, signal));
}
