import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RELEASE_CHECK_MS, RELEASE_WAIT_MS, releaseMediaFile } from "./media-element-release";

// Ending a player while it loads its first frame or seeks deadlocks the web view, so a release
// waits until such an element has been at rest for a while; these cases drive an element through
// its states.

interface MediaState {
  networkState: number;
  readyState: number;
  seeking: boolean;
  error: MediaError | null;
}

const { NETWORK_EMPTY, NETWORK_IDLE, NETWORK_LOADING, NETWORK_NO_SOURCE, HAVE_NOTHING, HAVE_CURRENT_DATA, HAVE_ENOUGH_DATA } = HTMLMediaElement;
const loading: MediaState = { networkState: NETWORK_LOADING, readyState: HAVE_NOTHING, seeking: false, error: null };
const showingAFrame: MediaState = { ...loading, readyState: HAVE_CURRENT_DATA };
const SOURCE = "http://127.0.0.1:1/level1.mp4";

function elementIn(initial: MediaState) {
  const video = document.createElement("video");
  video.setAttribute("src", SOURCE);
  let state = initial;
  for (const key of Object.keys(initial) as (keyof MediaState)[]) {
    Object.defineProperty(video, key, { get: () => state[key] });
  }
  const load = vi.spyOn(video, "load").mockImplementation(() => undefined);
  return {
    video,
    released: () => video.getAttribute("src") === null && load.mock.calls.length === 1,
    untouched: () => video.getAttribute("src") === SOURCE && load.mock.calls.length === 0,
    becomes(next: Partial<MediaState>) {
      state = { ...state, ...next };
    },
  };
}

const looks = (count: number) => vi.advanceTimersByTime(count * RELEASE_CHECK_MS);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("releasing a media element", () => {
  it.each<[string, MediaState]>([
    ["never given a file", { ...loading, networkState: NETWORK_EMPTY }],
    ["without a usable source", { ...loading, networkState: NETWORK_NO_SOURCE }],
    ["failed", { ...loading, error: { code: 4 } as MediaError }],
    ["showing a frame of a loaded file", { ...showingAFrame, networkState: NETWORK_IDLE }],
    ["showing a frame of a file that never reports loaded (a blob)", { ...showingAFrame, readyState: HAVE_ENOUGH_DATA }],
  ])("ends the player at once when the element is %s", (_name, state) => {
    const element = elementIn(state);
    releaseMediaFile(element.video);
    expect(element.released()).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each<[string, MediaState, Partial<MediaState>]>([
    ["loading its first frame", loading, { readyState: HAVE_CURRENT_DATA }],
    ["seeking", { ...showingAFrame, seeking: true }, { seeking: false }],
  ])("waits while the player is %s, and ends it two looks after it came to rest", (_name, busy, settled) => {
    const element = elementIn(busy);
    releaseMediaFile(element.video);
    looks(5);
    expect(element.untouched()).toBe(true);
    element.becomes(settled);
    looks(1);
    expect(element.untouched()).toBe(true);
    looks(1);
    expect(element.released()).toBe(true);
  });

  it("starts counting again when the player gets busy between two looks", () => {
    const element = elementIn(loading);
    releaseMediaFile(element.video);
    element.becomes({ readyState: HAVE_CURRENT_DATA });
    looks(1);
    element.becomes({ seeking: true });
    looks(1);
    element.becomes({ seeking: false });
    looks(1);
    expect(element.untouched()).toBe(true);
    looks(1);
    expect(element.released()).toBe(true);
  });

  it("leaves a player that stays busy too long to end with its element, never ending it later", () => {
    const element = elementIn(loading);
    releaseMediaFile(element.video);
    vi.advanceTimersByTime(RELEASE_WAIT_MS);
    element.becomes({ readyState: HAVE_CURRENT_DATA });
    looks(10);
    expect(element.untouched()).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
