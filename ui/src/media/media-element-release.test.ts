import { afterEach, describe, expect, it, vi } from "vitest";
import { RELEASE_WAIT_MS, releaseMediaFile } from "./media-element-release";

// Reloading an element whose file is still loading deadlocks the web view, so a release waits
// for the loading to end; these cases drive an element through its network states.

function elementIn(networkState: number) {
  const video = document.createElement("video");
  video.setAttribute("src", "http://127.0.0.1:1/level1.mp4");
  let state = networkState;
  Object.defineProperty(video, "networkState", { get: () => state });
  const load = vi.spyOn(video, "load").mockImplementation(() => undefined);
  const released = () => video.getAttribute("src") === null && load.mock.calls.length === 1;
  const loadingEnds = (event: string, next: number = HTMLMediaElement.NETWORK_IDLE) => {
    state = next;
    video.dispatchEvent(new Event(event));
  };
  return { video, released, loadingEnds, loadCalls: () => load.mock.calls.length };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("releasing a media element", () => {
  it.each([
    ["never loaded", HTMLMediaElement.NETWORK_EMPTY],
    ["loaded, or waiting to load more", HTMLMediaElement.NETWORK_IDLE],
    ["without a usable source", HTMLMediaElement.NETWORK_NO_SOURCE],
  ])("ends the player at once when the element is %s", (_name, networkState) => {
    const element = elementIn(networkState);
    releaseMediaFile(element.video);
    expect(element.released()).toBe(true);
  });

  it.each(["suspend", "error", "abort", "emptied"])("waits while the file loads, and ends the player once a %s event ends the loading", (event) => {
    const element = elementIn(HTMLMediaElement.NETWORK_LOADING);
    releaseMediaFile(element.video);
    expect(element.released()).toBe(false);
    element.loadingEnds(event);
    expect(element.released()).toBe(true);
    element.video.dispatchEvent(new Event(event));
    expect(element.loadCalls()).toBe(1);
  });

  it("keeps waiting through an event after which the file is still loading", () => {
    const element = elementIn(HTMLMediaElement.NETWORK_LOADING);
    releaseMediaFile(element.video);
    element.loadingEnds("suspend", HTMLMediaElement.NETWORK_LOADING);
    expect(element.released()).toBe(false);
    element.loadingEnds("suspend");
    expect(element.released()).toBe(true);
  });

  it("leaves an element that loads for too long to end with itself, never reloading it later", () => {
    vi.useFakeTimers();
    const element = elementIn(HTMLMediaElement.NETWORK_LOADING);
    releaseMediaFile(element.video);
    vi.advanceTimersByTime(RELEASE_WAIT_MS);
    element.loadingEnds("suspend");
    expect([element.video.getAttribute("src"), element.loadCalls()]).toEqual(["http://127.0.0.1:1/level1.mp4", 0]);
  });
});
