import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LivePreview } from "../screens/level-detail/LivePreview";
import { openCameraRecordingInput } from "./camera-recording-input";

// Pausing an element that plays a live camera stream can deadlock the web view (its software
// video path waits on the main thread while the pause waits on it), so every owner of such an
// element lets go of it by dropping the source, never by pausing.

const stream = { getAudioTracks: () => [] } as unknown as MediaStream;

/** Runs `release`, which must end with the returned element detached from `stream`. */
type Case = [name: string, release: () => Promise<HTMLVideoElement>];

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
      const made = vi.spyOn(document, "createElement");
      vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue();
      vi.spyOn(HTMLVideoElement.prototype, "videoWidth", "get").mockReturnValue(640);
      vi.spyOn(HTMLVideoElement.prototype, "videoHeight", "get").mockReturnValue(480);
      vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
      const audioContext = { close: () => Promise.resolve() } as unknown as AudioContext;
      const input = await openCameraRecordingInput(stream, audioContext);
      const video = made.mock.results.map((result) => result.value as HTMLElement).find((element) => element instanceof HTMLVideoElement)!;
      expect(video.srcObject).toBe(stream);
      input.release?.();
      return video as HTMLVideoElement;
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
