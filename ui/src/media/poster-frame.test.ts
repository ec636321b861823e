import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeVideo } from "../testing/fake-video";
import { stateOf, track } from "../testing/promise-state";
import {
  POSTER_CANVAS_FAILED,
  POSTER_ENCODE_FAILED,
  POSTER_LOAD_FAILED,
  POSTER_LOAD_TIMEOUT_MS,
  POSTER_SEEK_FAILED,
  capturePosterFrame,
  posterFrameTime,
} from "./poster-frame";

describe("posterFrameTime", () => {
  it.each([
    [10, 0.8],
    [60, 4.8],
    [3, 0.5],
    [2, 0.5],
    [0.3, 0.2],
    [0.05, 0],
    [Infinity, 0.5],
    [Number.NaN, 0.5],
    [0, 0.5],
    [-4, 0.5],
  ])("a %s s video gets its poster at %s s", (duration, expected) => {
    expect(posterFrameTime(duration)).toBeCloseTo(expected, 10);
  });
});

describe("capturePosterFrame", () => {
  const png = new Blob(["png"], { type: "image/png" });
  let video: FakeVideo;
  let canvas: { width: number; height: number; getContext: ReturnType<typeof vi.fn>; toBlob: ReturnType<typeof vi.fn> };
  let drawImage: ReturnType<typeof vi.fn>;
  let revoked: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    video = new FakeVideo();
    drawImage = vi.fn();
    canvas = {
      width: 0,
      height: 0,
      getContext: vi.fn(() => ({ drawImage })),
      toBlob: vi.fn((done: (blob: Blob | null) => void) => done(png)),
    };
    const createElement = document.createElement.bind(document);
    vi.spyOn(document, "createElement").mockImplementation(((tag: string) => {
      if (tag === "video") return video;
      if (tag === "canvas") return canvas;
      return createElement(tag);
    }) as typeof document.createElement);
    revoked = [];
    Object.assign(URL, {
      createObjectURL: () => "blob:parlivo://app/poster-source",
      revokeObjectURL: (url: string) => revoked.push(url),
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  /** Plays the element's side: metadata arrives, then the seek lands. */
  async function answerLoadAndSeek(duration: number, width: number, height: number) {
    video.duration = duration;
    video.videoWidth = width;
    video.videoHeight = height;
    video.fire("loadedmetadata");
    await vi.advanceTimersByTimeAsync(0);
    video.fire("seeked");
  }

  it("draws a blob video's frame at its poster time into a 1280 x 720 canvas when it reports no size", async () => {
    const capture = track(capturePosterFrame(new Blob(["webm"], { type: "video/webm" })));
    expect(video).toMatchObject({ src: "blob:parlivo://app/poster-source", preload: "auto", muted: true, playsInline: true, crossOrigin: null });
    await answerLoadAndSeek(10, 0, 0);
    expect(await stateOf(capture)).toBe("resolved");
    expect(video.seeks).toEqual([0.8]);
    expect([canvas.width, canvas.height]).toEqual([1280, 720]);
    expect(drawImage).toHaveBeenCalledWith(video, 0, 0, 1280, 720);
    expect(canvas.toBlob).toHaveBeenCalledWith(expect.any(Function), "image/png");
    expect(revoked).toEqual(["blob:parlivo://app/poster-source"]);
  });

  it("loads a served video with anonymous CORS and keeps its own size", async () => {
    const capture = capturePosterFrame("http://127.0.0.1:4000/token/%2Fmedia%2Fa.webm");
    expect(video.crossOrigin).toBe("anonymous");
    await answerLoadAndSeek(Infinity, 640, 0);
    await expect(capture).resolves.toBe(png);
    expect(video.seeks).toEqual([0.5]);
    expect([canvas.width, canvas.height]).toEqual([640, 720]);
    expect(revoked).toEqual([]);
  });

  it("does not wait for a load event when metadata is already there", async () => {
    video.readyState = 1;
    video.duration = 3;
    const capture = track(capturePosterFrame("blob:existing"));
    await vi.advanceTimersByTimeAsync(0);
    video.fire("seeked");
    expect(await stateOf(capture)).toBe("resolved");
    expect(video.crossOrigin).toBeNull();
  });

  it.each<[string, () => Promise<void>, string]>([
    ["the element fails to load", async () => video.fire("error"), POSTER_LOAD_FAILED],
    ["the element never loads", async () => void (await vi.advanceTimersByTimeAsync(POSTER_LOAD_TIMEOUT_MS)), POSTER_LOAD_FAILED],
    [
      "the element fails while seeking",
      async () => {
        video.duration = 10;
        video.fire("loadeddata");
        await vi.advanceTimersByTimeAsync(0);
        video.fire("error");
      },
      POSTER_SEEK_FAILED,
    ],
    [
      "the canvas has no 2D context",
      async () => {
        canvas.getContext.mockReturnValue(null);
        await answerLoadAndSeek(10, 320, 240);
      },
      POSTER_CANVAS_FAILED,
    ],
    [
      "PNG encoding yields nothing",
      async () => {
        canvas.toBlob.mockImplementation((done: (blob: Blob | null) => void) => done(null));
        await answerLoadAndSeek(10, 320, 240);
      },
      POSTER_ENCODE_FAILED,
    ],
    [
      "the canvas refuses to encode",
      async () => {
        canvas.toBlob.mockImplementation(() => {
          throw new DOMException("tainted", "SecurityError");
        });
        await answerLoadAndSeek(10, 320, 240);
      },
      POSTER_ENCODE_FAILED,
    ],
  ])("fails with its sentence when %s, and releases the object URL", async (_label, act, message) => {
    const capture = track(capturePosterFrame(new Blob(["webm"])));
    await act();
    expect(await stateOf(capture)).toBe(`rejected: ${message}`);
    expect(revoked).toEqual(["blob:parlivo://app/poster-source"]);
    expect(video.attachedListeners).toBe(0);
  });
});
