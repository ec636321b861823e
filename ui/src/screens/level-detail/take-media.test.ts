import { afterEach, describe, expect, it, vi } from "vitest";
import { requestCamera, type DeviceChoice } from "./take-media";

interface FakeDevice {
  kind: "videoinput" | "audioinput";
  deviceId: string;
  label: string;
}

const BUILT_IN: FakeDevice = { kind: "videoinput", deviceId: "cam-1", label: "Built-in camera" };
const USB: FakeDevice = { kind: "videoinput", deviceId: "cam-2", label: "USB camera" };
const HEADSET: FakeDevice = { kind: "audioinput", deviceId: "mic-2", label: "Headset" };
const MIC: FakeDevice = { kind: "audioinput", deviceId: "mic-1", label: "Microphone" };

/**
 * The web view's devices: a request opens the named device or the first of its kind, and one
 * that names a device not listed fails as a real one does. `refusing` ids fail to open.
 */
function installDevices(devices: FakeDevice[], { refusal = null as DOMException | null, refusing = [] as string[] } = {}) {
  const opened: { stream: MediaStream; tracks: { stop: ReturnType<typeof vi.fn> }[] }[] = [];
  const open = (kind: FakeDevice["kind"], asked: boolean | MediaTrackConstraints | undefined) => {
    const id = typeof asked === "object" && asked.deviceId ? (asked.deviceId as ConstrainDOMStringParameters).exact : null;
    const device = devices.find((candidate) => candidate.kind === kind && (id === null || candidate.deviceId === id));
    if (!device) throw new DOMException(`${String(id)} is gone`, "OverconstrainedError");
    if (refusing.includes(device.deviceId)) throw new DOMException(`${device.deviceId} is busy`, "NotReadableError");
    return { label: device.label, getSettings: () => ({ deviceId: device.deviceId }), stop: vi.fn() };
  };
  const getUserMedia = vi.fn((constraints: MediaStreamConstraints) => {
    if (refusal) return Promise.reject(refusal);
    try {
      const video = open("videoinput", constraints.video);
      const audio = open("audioinput", constraints.audio);
      const stream = { getVideoTracks: () => [video], getAudioTracks: () => [audio], getTracks: () => [video, audio] };
      opened.push({ stream: stream as unknown as MediaStream, tracks: [video, audio] });
      return Promise.resolve(stream as unknown as MediaStream);
    } catch (error) {
      return Promise.reject(error);
    }
  });
  const enumerateDevices = vi.fn(() => Promise.resolve(devices));
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getUserMedia, enumerateDevices } });
  return { getUserMedia, enumerateDevices, opened };
}

const choice = (change: Partial<DeviceChoice> = {}): DeviceChoice => ({
  cameraId: null,
  cameraLabel: null,
  microphoneId: null,
  microphoneLabel: null,
  ...change,
});

const cameraOf = (stream: MediaStream) => stream.getVideoTracks()[0]!.getSettings().deviceId;

afterEach(() => {
  delete (navigator as { mediaDevices?: MediaDevices }).mediaDevices;
});

describe("requestCamera", () => {
  it("asks for the user-facing camera and sound when nothing was chosen, and has nothing to remember", async () => {
    const { getUserMedia } = installDevices([BUILT_IN, MIC]);
    await expect(requestCamera(choice())).resolves.toMatchObject({ missing: [], remember: null });
    expect(getUserMedia.mock.calls).toEqual([[{ video: { facingMode: "user" }, audio: true }]]);
  });

  it.each<[string, FakeDevice[], string[]]>([
    ["both chosen devices when both are there", [BUILT_IN, USB, MIC, HEADSET], []],
    ["the default microphone when the chosen one is gone", [BUILT_IN, USB, MIC], ["microphone"]],
    ["the default camera when the chosen one is gone", [BUILT_IN, MIC, HEADSET], ["camera"]],
    ["both defaults when both are gone", [BUILT_IN, MIC], ["camera", "microphone"]],
  ])("opens %s", async (_label, present, missing) => {
    installDevices(present);
    await expect(requestCamera(choice({ cameraId: "cam-2", microphoneId: "mic-2" }))).resolves.toMatchObject({ missing });
  });

  it("rejects a refusal at once, without falling back", async () => {
    const { getUserMedia } = installDevices([USB, MIC], { refusal: new DOMException("denied", "NotAllowedError") });
    await expect(requestCamera(choice({ cameraId: "cam-2" }))).rejects.toMatchObject({ name: "NotAllowedError" });
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it("learns the name of a chosen device once it is in use", async () => {
    installDevices([BUILT_IN, USB, MIC]);
    const grant = await requestCamera(choice({ cameraId: "cam-2" }));
    expect(grant.remember).toEqual(choice({ cameraId: "cam-2", cameraLabel: "USB camera" }));
    await expect(requestCamera(grant.remember!)).resolves.toMatchObject({ missing: [], remember: null });
  });

  // The web view has handed out new ids: the camera chosen as "cam-0" is listed as "cam-2" now.
  const renamed = choice({ cameraId: "cam-0", cameraLabel: "USB camera" });
  it.each<{ name: string; devices: FakeDevice[]; refusing?: string[]; camera: string; missing: string[]; remember: DeviceChoice | null }>([
    { name: "opens the camera it finds by its name", devices: [BUILT_IN, USB, MIC], camera: "cam-2", missing: [], remember: { ...renamed, cameraId: "cam-2" } },
    { name: "keeps the default camera when that is the one named", devices: [USB, BUILT_IN, MIC], camera: "cam-2", missing: [], remember: { ...renamed, cameraId: "cam-2" } },
    {
      name: "falls back when two cameras have the name",
      devices: [BUILT_IN, USB, { ...USB, deviceId: "cam-3" }, MIC],
      camera: "cam-1",
      missing: ["camera"],
      remember: null,
    },
    { name: "falls back when no camera has the name", devices: [BUILT_IN, MIC], camera: "cam-1", missing: ["camera"], remember: null },
    { name: "falls back when the named camera will not open", devices: [BUILT_IN, USB, MIC], refusing: ["cam-2"], camera: "cam-1", missing: ["camera"], remember: null },
  ])("for a remembered camera under a new id: $name", async ({ devices, refusing, camera, missing, remember }) => {
    const { opened } = installDevices(devices, { refusing });
    const grant = await requestCamera(renamed);
    expect({ camera: cameraOf(grant.stream), missing: grant.missing, remember: grant.remember }).toEqual({ camera, missing, remember });
    // Only the stream handed on stays open.
    for (const { stream, tracks } of opened) expect(tracks.every((track) => track.stop.mock.calls.length > 0)).toBe(stream !== grant.stream);
  });

  it("does not look for a gone device by name when it has none", async () => {
    const { enumerateDevices } = installDevices([BUILT_IN, MIC]);
    await expect(requestCamera(choice({ cameraId: "cam-0" }))).resolves.toMatchObject({ missing: ["camera"], remember: null });
    expect(enumerateDevices).not.toHaveBeenCalled();
  });
});
