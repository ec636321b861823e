import type { RecordingPreferences } from "../../bridge/recording-preferences";
import { openCameraRecordingInput } from "../../media/camera-recording-input";
import { WebMRecorder } from "../../media/webm-recorder";
import type { MissingDevice } from "./take-state";

/** The camera and microphone of a take, and the remembered devices that were not there. */
export interface CameraGrant {
  stream: MediaStream;
  missing: MissingDevice[];
  /** The device choice brought up to date (new ids, learnt names) when it changed; null otherwise. */
  remember: DeviceChoice | null;
}

export type DeviceChoice = Pick<RecordingPreferences, "cameraId" | "cameraLabel" | "microphoneId" | "microphoneLabel">;

/** Where each kind of device sits in a choice, in the web view's device list and in a stream. */
const KINDS = {
  camera: { id: "cameraId", label: "cameraLabel", listed: "videoinput", tracks: (stream: MediaStream) => stream.getVideoTracks() },
  microphone: { id: "microphoneId", label: "microphoneLabel", listed: "audioinput", tracks: (stream: MediaStream) => stream.getAudioTracks() },
} as const;
const DEVICE_KINDS = Object.keys(KINDS) as MissingDevice[];

type DeviceIds = Record<MissingDevice, string | null>;

function constraints(ids: DeviceIds): MediaStreamConstraints {
  return {
    // Without a choice: the user-facing camera, sound on, nothing else asked.
    video: ids.camera ? { deviceId: { exact: ids.camera } } : { facingMode: "user" },
    audio: ids.microphone ? { deviceId: { exact: ids.microphone } } : true,
  };
}

/** A device that is gone makes an exact request fail with one of these. */
function isMissingDevice(error: unknown): boolean {
  const name = typeof error === "object" && error !== null && "name" in error ? error.name : null;
  return name === "OverconstrainedError" || name === "NotFoundError";
}

/** The chosen devices, the defaults standing in for those that are gone (the microphone first). */
async function openChosenOrDefault(ids: DeviceIds): Promise<{ stream: MediaStream; missing: MissingDevice[] }> {
  const attempts: [DeviceIds, MissingDevice[]][] = [[ids, []]];
  if (ids.microphone) attempts.push([{ ...ids, microphone: null }, ["microphone"]]);
  if (ids.camera) attempts.push([{ camera: null, microphone: ids.microphone }, ["camera"]]);
  if (ids.camera && ids.microphone) attempts.push([{ camera: null, microphone: null }, ["camera", "microphone"]]);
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

/** The device a stream's track of `kind` comes from, as the web view names it. */
export function deviceInUse(stream: MediaStream, kind: MissingDevice): { id: string; label: string } | null {
  const track = KINDS[kind].tracks(stream)[0];
  return track ? { id: track.getSettings().deviceId ?? "", label: track.label } : null;
}

/** The ids of the gone devices that the web view lists, under a new id, by their remembered name. */
async function findByName(choice: DeviceChoice, missing: readonly MissingDevice[]): Promise<Partial<DeviceIds>> {
  const named = missing.filter((kind) => choice[KINDS[kind].label] !== null);
  if (named.length === 0) return {};
  const devices = await navigator.mediaDevices.enumerateDevices().catch(() => []);
  const found: Partial<DeviceIds> = {};
  for (const kind of named) {
    const matches = devices.filter((device) => device.kind === KINDS[kind].listed && device.label === choice[KINDS[kind].label]);
    // Two devices of one name (two cameras of a model) cannot tell which was chosen.
    if (matches.length === 1) found[kind] = matches[0]!.deviceId;
  }
  return found;
}

/** The choice as the stream now stands: a chosen device in use keeps its current id and name. */
function upToDate(choice: DeviceChoice, stream: MediaStream, missing: readonly MissingDevice[]): DeviceChoice {
  const next = { ...choice };
  for (const kind of DEVICE_KINDS) {
    const device = deviceInUse(stream, kind);
    if (choice[KINDS[kind].id] === null || missing.includes(kind) || !device?.id) continue;
    next[KINDS[kind].id] = device.id;
    next[KINDS[kind].label] = device.label || choice[KINDS[kind].label];
  }
  return next;
}

const sameChoice = (a: DeviceChoice, b: DeviceChoice) =>
  DEVICE_KINDS.every((kind) => a[KINDS[kind].id] === b[KINDS[kind].id] && a[KINDS[kind].label] === b[KINDS[kind].label]);

/**
 * Opens the chosen camera and microphone. A remembered device that is gone gives way to the
 * default one, the microphone first, and is named in `missing`, unless the web view lists it
 * under a new id by its remembered name: then that device is opened instead. Any other refusal
 * rejects.
 */
export async function requestCamera(choice: DeviceChoice): Promise<CameraGrant> {
  let { stream, missing } = await openChosenOrDefault({ camera: choice.cameraId, microphone: choice.microphoneId });
  const found = missing.length > 0 ? await findByName(choice, missing) : {};
  const elsewhere = DEVICE_KINDS.filter((kind) => found[kind] !== undefined && found[kind] !== deviceInUse(stream, kind)?.id);
  if (elsewhere.length > 0) {
    const ids: DeviceIds = { camera: null, microphone: null };
    for (const kind of DEVICE_KINDS) ids[kind] = found[kind] ?? deviceInUse(stream, kind)?.id ?? null;
    try {
      const again = await navigator.mediaDevices.getUserMedia(constraints(ids));
      for (const track of stream.getTracks()) track.stop();
      stream = again;
    } catch {
      // The defaults already open stay, and the note says the choice is gone.
      for (const kind of elsewhere) delete found[kind];
    }
  }
  missing = missing.filter((kind) => found[kind] === undefined);
  const remember = upToDate(choice, stream, missing);
  return { stream, missing, remember: sameChoice(remember, choice) ? null : remember };
}

/** A recorder on the camera stream; it owns `audioContext` from here on. `signal` lets go of the camera at once. */
export async function createResponseRecorder(
  stream: MediaStream,
  audioContext: AudioContext,
  signal: AbortSignal,
): Promise<WebMRecorder> {
  return new WebMRecorder(await openCameraRecordingInput(stream, audioContext, signal));
}
