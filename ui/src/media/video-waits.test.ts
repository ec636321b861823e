import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeVideo } from "../testing/fake-video";
import { stateOf, track } from "../testing/promise-state";
import { seekVideoTo, waitForVideoFrame } from "./video-waits";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("seekVideoTo", () => {
  it.each([
    ["past the end of a 5 s video", 5, 9, 4.95],
    ["before the start", 5, -2, 0],
    ["on a video shorter than the end margin", 0.02, 1, 0],
    ["on an infinite duration, unclamped", Infinity, 7, 7],
    ["on an infinite duration, not below 0", Infinity, -1, 0],
  ])("targets the right position %s", async (_label, duration, requested, expected) => {
    const video = new FakeVideo();
    video.duration = duration;
    const seek = track(seekVideoTo(video.asElement(), requested, "seek failed"));
    expect(video.seeks).toEqual([expected]);
    video.fire("seeked");
    expect(await stateOf(seek)).toBe("resolved");
    expect(video.attachedListeners).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("resolves at once, without seeking, when the frame is already there", async () => {
    const video = new FakeVideo();
    video.duration = 10;
    video.currentTime = 2.98;
    video.seeks.length = 0;
    video.readyState = 2;
    expect(await stateOf(track(seekVideoTo(video.asElement(), 3, "seek failed")))).toBe("resolved");
    expect(video.seeks).toEqual([]);
    expect(video.attachedListeners).toBe(0);
  });

  it("still seeks to a near position when the element has no current data", async () => {
    const video = new FakeVideo();
    video.duration = 10;
    video.readyState = 1;
    const seek = track(seekVideoTo(video.asElement(), 0.01, "seek failed"));
    expect(video.seeks).toEqual([0.01]);
    video.fire("loadeddata");
    expect(await stateOf(seek)).toBe("resolved");
  });

  it("counts an unanswered seek as done after 1200 ms", async () => {
    const video = new FakeVideo();
    video.duration = 10;
    const seek = track(seekVideoTo(video.asElement(), 4, "seek failed"));
    await vi.advanceTimersByTimeAsync(1199);
    expect(await stateOf(seek)).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(await stateOf(seek)).toBe("resolved");
    expect(video.attachedListeners).toBe(0);
  });

  it("fails with the caller's text on an element error, and settles only once", async () => {
    const video = new FakeVideo();
    video.duration = 10;
    const seek = track(seekVideoTo(video.asElement(), 4, "Could not capture the frame."));
    video.fire("error");
    video.fire("seeked");
    await vi.advanceTimersByTimeAsync(2000);
    expect(await stateOf(seek)).toBe("rejected: Could not capture the frame.");
    expect(video.attachedListeners).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("waitForVideoFrame", () => {
  it("resolves at once without an element", async () => {
    expect(await stateOf(track(waitForVideoFrame(null)))).toBe("resolved");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("waits for the next presented frame when the element offers frame callbacks", async () => {
    const video = new FakeVideo();
    let presentFrame = () => {};
    const requestVideoFrameCallback = vi.fn((callback: () => void) => {
      presentFrame = callback;
      return 7;
    });
    const cancelVideoFrameCallback = vi.fn();
    Object.assign(video, { requestVideoFrameCallback, cancelVideoFrameCallback, readyState: 4 });

    const wait = track(waitForVideoFrame(video.asElement()));
    expect(await stateOf(wait)).toBe("pending");
    presentFrame();
    expect(await stateOf(wait)).toBe("resolved");
    expect(cancelVideoFrameCallback).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("cancels the pending frame callback when the cap runs out first", async () => {
    const video = new FakeVideo();
    const cancelVideoFrameCallback = vi.fn();
    Object.assign(video, { requestVideoFrameCallback: () => 7, cancelVideoFrameCallback });
    const wait = track(waitForVideoFrame(video.asElement()));
    await vi.advanceTimersByTimeAsync(900);
    expect(await stateOf(wait)).toBe("resolved");
    expect(cancelVideoFrameCallback).toHaveBeenCalledWith(7);
  });

  it("resolves at once on an element that already has its current frame", async () => {
    const video = new FakeVideo();
    video.readyState = 2;
    expect(await stateOf(track(waitForVideoFrame(video.asElement())))).toBe("resolved");
  });

  it.each([
    ["the default 900 ms", undefined, 900],
    ["a caller's cap", 250, 250],
  ])("waits for canplay, or gives up after %s", async (_label, cap, expectedMs) => {
    const silent = new FakeVideo();
    const wait = track(waitForVideoFrame(silent.asElement(), cap));
    await vi.advanceTimersByTimeAsync(expectedMs - 1);
    expect(await stateOf(wait)).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(await stateOf(wait)).toBe("resolved");
    expect(silent.attachedListeners).toBe(0);

    const playing = new FakeVideo();
    const early = track(waitForVideoFrame(playing.asElement(), cap));
    playing.fire("canplay");
    expect(await stateOf(early)).toBe("resolved");
    expect(vi.getTimerCount()).toBe(0);
  });
});
