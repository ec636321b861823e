import { afterEach, describe, expect, it, vi } from "vitest";
import { requestCamera } from "./take-media";

/** The web view's camera request: named devices that are gone fail as a real one does. */
function installDevices(present: string[], refusal: DOMException | null = null) {
  const getUserMedia = vi.fn((constraints: MediaStreamConstraints) => {
    if (refusal) return Promise.reject(refusal);
    const wanted = [constraints.video, constraints.audio].map((asked) =>
      typeof asked === "object" && asked.deviceId ? (asked.deviceId as ConstrainDOMStringParameters).exact : null,
    );
    const gone = wanted.find((id) => id !== null && !present.includes(id as string));
    if (gone) return Promise.reject(new DOMException(`${gone} is gone`, "OverconstrainedError"));
    return Promise.resolve({ id: "stream" } as MediaStream);
  });
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getUserMedia } });
  return getUserMedia;
}

afterEach(() => {
  delete (navigator as { mediaDevices?: MediaDevices }).mediaDevices;
});

describe("requestCamera", () => {
  it("asks for the user-facing camera and sound when nothing was chosen", async () => {
    const getUserMedia = installDevices([]);
    await expect(requestCamera({ cameraId: null, microphoneId: null })).resolves.toMatchObject({ missing: [] });
    expect(getUserMedia.mock.calls).toEqual([[{ video: { facingMode: "user" }, audio: true }]]);
  });

  it.each<[string, string[], string[]]>([
    ["both chosen devices when both are there", ["cam-2", "mic-2"], []],
    ["the default microphone when the chosen one is gone", ["cam-2"], ["microphone"]],
    ["the default camera when the chosen one is gone", ["mic-2"], ["camera"]],
    ["both defaults when both are gone", [], ["camera", "microphone"]],
  ])("opens %s", async (_label, present, missing) => {
    installDevices(present);
    await expect(requestCamera({ cameraId: "cam-2", microphoneId: "mic-2" })).resolves.toMatchObject({ missing });
  });

  it("rejects a refusal at once, without falling back", async () => {
    const getUserMedia = installDevices(["cam-2"], new DOMException("denied", "NotAllowedError"));
    await expect(requestCamera({ cameraId: "cam-2", microphoneId: null })).rejects.toMatchObject({ name: "NotAllowedError" });
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });
});
