import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LivePreview } from "../screens/level-detail/LivePreview";
import { deferred } from "../testing/deferred";
import { openCameraRecordingInput } from "./camera-recording-input";

// Pausing an element that plays a live camera stream can deadlock the web view (its software
// video path waits on the main thread while the pause waits on it), so every owner of such an
// element lets go of it by dropping the source, never by pausing.

const stream = { getAudioTracks: () => [] } as unknown as MediaStream;

/** Runs `release`, which must end with the returned element detached from `stream`. */
type Case = [name: string, release: () => Promise<HTMLVideoElement>];

/** Spies on element creation and makes the media calls the input uses succeed in jsdom. */
function stubCameraElements() {
  const made = vi.spyOn(document, "createElement");
  vi.spyOn(HTMLVideoElement.prototype, "videoWidth", "get").mockReturnValue(640);
  vi.spyOn(HTMLVideoElement.prototype, "videoHeight", "get").mockReturnValue(480);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
  return () => made.mock.results.map((result) => result.value as HTMLElement).find((element) => element instanceof HTMLVideoElement) as HTMLVideoElement;
}

const audioContext = { close: () => Promise.resolve() } as unknown as AudioContext;

const cases: Case[] = [
  [
    "the live preview, when it leaves the page",
    async () => {
      const { container, unmount } = render(<LivePreview stream={stream} />);
      const video = container.querySelector("video")!;
      expect(video.srcObject).toBe(stream);
      unmount();
      return video;
    },
  ],
  [
    "the recorder's camera input, when the recording ends",
    async () => {
      const createdVideo = stubCameraElements();
      vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue();
      const input = await openCameraRecordingInput(stream, audioContext);
      expect(createdVideo().srcObject).toBe(stream);
      input.release?.();
      return createdVideo();
    },
  ],
  [
    "the recorder's camera input, abandoned while it is being made, which then fails",
    async () => {
      const createdVideo = stubCameraElements();
      const playing = deferred<void>();
      vi.spyOn(HTMLMediaElement.prototype, "play").mockReturnValue(playing.promise);
      const abandon = new AbortController();
      const opening = openCameraRecordingInput(stream, audioContext, abandon.signal);
      expect(createdVideo().srcObject).toBe(stream);
      abandon.abort();
      // Let go at once, before the half-made input settles; once the play begins it refuses.
      expect(createdVideo().srcObject).toBeNull();
      playing.resolve();
      await expect(opening).rejects.toThrow("The camera input was abandoned.");
      return createdVideo();
    },
  ],
];

describe("an element playing a live stream", () => {
  it.each(cases)("is released without a pause: %s", async (_name, release) => {
    const pause = vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
    const video = await release();
    expect(video.srcObject).toBeNull();
    expect(pause).not.toHaveBeenCalled();
  });
});
