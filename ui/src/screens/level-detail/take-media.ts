import type { RecordingPreferences } from "../../bridge/recording-preferences";
import { openCameraRecordingInput } from "../../media/camera-recording-input";
import { WebMRecorder } from "../../media/webm-recorder";
import type { MissingDevice } from "./take-state";

/** The camera and microphone of a take, and the remembered devices that were not there. */
export interface CameraGrant {
  stream: MediaStream;
  missing: MissingDevice[];
}

type DeviceChoice = Pick<RecordingPreferences, "cameraId" | "microphoneId">;

function constraints({ cameraId, microphoneId }: DeviceChoice): MediaStreamConstraints {
  return {
    // Without a choice: the user-facing camera, sound on, nothing else asked.
    video: cameraId ? { deviceId: { exact: cameraId } } : { facingMode: "user" },
    audio: microphoneId ? { deviceId: { exact: microphoneId } } : true,
  };
}

/** A device that is gone makes an exact request fail with one of these. */
function isMissingDevice(error: unknown): boolean {
  const name = typeof error === "object" && error !== null && "name" in error ? error.name : null;
  return name === "OverconstrainedError" || name === "NotFoundError";
}

/**
 * Opens the chosen camera and microphone. A remembered device that is gone gives way to the
 * default one, the microphone first, and is named in `missing`; any other refusal rejects.
 */
export async function requestCamera(choice: DeviceChoice): Promise<CameraGrant> {
  const attempts: [DeviceChoice, MissingDevice[]][] = [[choice, []]];
  if (choice.microphoneId) attempts.push([{ ...choice, microphoneId: null }, ["microphone"]]);
  if (choice.cameraId) attempts.push([{ cameraId: null, microphoneId: choice.microphoneId }, ["camera"]]);
  if (choice.cameraId && choice.microphoneId) attempts.push([{ cameraId: null, microphoneId: null }, ["camera", "microphone"]]);
  let failure: unknown = null;
  for (const [attempt, missing] of attempts) {
    try {
      return { stream: await navigator.mediaDevices.getUserMedia(constraints(attempt)), missing };
    } catch (error) {
      if (!isMissingDevice(error)) throw error;
      failure = error;
    }
  }
  throw failure;
}

/** A recorder on the camera stream; it owns `audioContext` from here on. `signal` lets go of the camera at once. */
export async function createResponseRecorder(
  stream: MediaStream,
  audioContext: AudioContext,
  signal: AbortSignal,
): Promise<WebMRecorder> {
  return new WebMRecorder(await openCameraRecordingInput(stream, audioContext, signal));
}
