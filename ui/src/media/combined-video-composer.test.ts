import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeVideo } from "../testing/fake-video";
import { deferred } from "../testing/deferred";
import { stateOf, track } from "../testing/promise-state";
import {
  COMBINED_RECORDING_FAILED,
  COMPOSER_INIT_FAILED,
  RESPONSE_GAIN,
  RESPONSE_READ_FAILED,
  RESPONSE_START_FAILED,
  SCENARIO_GAIN,
  SCENARIO_LOAD_FAILED,
  SCENARIO_PREPARE_FAILED,
  composeCombinedVideo,
} from "./combined-video-composer";

const recorders = vi.hoisted(() => [] as Array<Record<string, ReturnType<typeof vi.fn>> & { fail(error: Error): void }>);
/** The recorder's calls and the elements' plays, in the order they happened. */
const timeline = vi.hoisted(() => [] as string[]);
vi.mock("./webm-recorder", () => {
  /** Delivers its recording when stopped, the way the real one does, or fails when told to. */
  class FakeWebMRecorder {
    static isTypeSupported = (type: string) => type === "video/webm;codecs=vp8,opus";
    readonly mimeType = "video/webm;codecs=vp8,opus";
    readonly recording: Promise<Blob>;
    readonly start = vi.fn(() => {
      timeline.push("recorder start");
      return Promise.resolve();
    });
    readonly pause = vi.fn(() => timeline.push("recorder pause"));
    readonly resume = vi.fn(() => timeline.push("recorder resume"));
    readonly stop: ReturnType<typeof vi.fn>;
    fail!: (error: Error) => void;
    constructor(readonly input: unknown) {
      let deliver!: (data: Blob) => void;
      this.recording = new Promise<Blob>((resolve, reject) => {
        deliver = resolve;
        this.fail = reject;
      });
      this.stop = vi.fn(() => {
        timeline.push("recorder stop");
        queueMicrotask(() => deliver(new Blob(["webm"])));
      });
      recorders.push(this as never);
    }
  }
  return { WebMRecorder: FakeWebMRecorder };
});

class ComposerVideo extends FakeVideo {
  readonly play = vi.fn(() => Promise.resolve());
  readonly pause = vi.fn();
}

const png = new Blob(["png"], { type: "image/png" });
let videos: ComposerVideo[];
let drawing: Record<string, ReturnType<typeof vi.fn>> & { fillStyle?: string; strokeStyle?: string; lineWidth?: number };
let canvas: { width: number; height: number; getContext: ReturnType<typeof vi.fn>; toBlob: ReturnType<typeof vi.fn> };
let gains: Array<{ gain: { value: number } }>;
let audioContext: Record<string, ReturnType<typeof vi.fn>>;
let revoked: string[];

beforeEach(() => {
  vi.useFakeTimers();
  recorders.length = 0;
  timeline.length = 0;
  videos = [];
  drawing = Object.fromEntries(
    ["fillRect", "drawImage", "save", "restore", "beginPath", "moveTo", "lineTo", "quadraticCurveTo", "closePath", "clip", "strokeRect"].map(
      (name) => [name, vi.fn()],
    ),
  );
  canvas = {
    width: 0,
    height: 0,
    getContext: vi.fn(() => drawing),
    toBlob: vi.fn((done: (blob: Blob | null) => void) => done(png)),
  };
  const createElement = document.createElement.bind(document);
  vi.spyOn(document, "createElement").mockImplementation(((tag: string) => {
    if (tag === "video") {
      const video = new ComposerVideo();
      videos.push(video);
      return video;
    }
    if (tag === "canvas") return canvas;
    return createElement(tag);
  }) as typeof document.createElement);
  gains = [];
  audioContext = {
    createGain: vi.fn(() => {
      const gain = { gain: { value: 1 }, connect: vi.fn() };
      gains.push(gain);
      return gain;
    }),
    createMediaElementSource: vi.fn(() => ({ connect: vi.fn() })),
    resume: vi.fn(() => Promise.resolve()),
    close: vi.fn(() => Promise.resolve()),
  };
  vi.stubGlobal("requestAnimationFrame", vi.fn(() => 1));
  vi.stubGlobal("cancelAnimationFrame", vi.fn());
  revoked = [];
  Object.assign(URL, {
    createObjectURL: () => "blob:response",
    revokeObjectURL: (url: string) => revoked.push(url),
  });
});

afterEach(() => {
  vi.useRealTimers();
});

function compose() {
  return composeCombinedVideo({
    scenarioVideoUrl: "http://127.0.0.1:9/token/level1.mp4",
    responseBlob: new Blob(["response"], { type: "video/webm" }),
    audioContext: audioContext as unknown as AudioContext,
  });
}

/** Both elements load (a 3 s scenario, a 2 s 640 x 480 response) and the scenario's seek lands. */
async function load() {
  const [scenario, response] = videos as [ComposerVideo, ComposerVideo];
  scenario.duration = 3;
  scenario.readyState = 1;
  scenario.fire("loadedmetadata");
  Object.assign(response, { duration: 2, videoWidth: 640, videoHeight: 480, readyState: 2 });
  response.fire("loadeddata");
  await vi.advanceTimersByTimeAsync(0);
  scenario.fire("seeked");
  await vi.advanceTimersByTimeAsync(0);
  return { scenario, response };
}

describe("composeCombinedVideo", () => {
  it("plays the scenario, then the response in the inset, switching and finishing once", async () => {
    const pending = compose();
    const result = track(pending);
    const { scenario, response } = await load();
    expect(scenario.crossOrigin).toBe("anonymous");
    expect(response).toMatchObject({ src: "blob:response", muted: false, preload: "auto" });
    expect(gains.map((node) => node.gain.value)).toEqual([SCENARIO_GAIN, 0]);
    expect(scenario.play).toHaveBeenCalledTimes(1);
    expect(drawing.drawImage).toHaveBeenCalledWith(scenario, 0, 0, 1280, 720);
    expect(drawing.drawImage).toHaveBeenCalledWith(response, 872, 408, 384, 288);
    expect(drawing.strokeRect).toHaveBeenCalledWith(872, 408, 384, 288);

    // The end is reported early (and twice); the switch waits until the scenario has played out.
    scenario.fire("ended");
    scenario.fire("ended");
    await vi.advanceTimersByTimeAsync(2900);
    expect(response.play).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(response.play).toHaveBeenCalledTimes(1);
    expect(gains.map((node) => node.gain.value)).toEqual([0, RESPONSE_GAIN]);
    expect(scenario.seeks.at(-1)).toBeCloseTo(2.95, 5);

    response.fire("ended");
    response.fire("ended");
    await vi.advanceTimersByTimeAsync(2000);
    expect(await stateOf(result)).toBe("resolved");
    const recorder = recorders[0]!;
    expect(recorder.stop).toHaveBeenCalledTimes(1);
    expect(audioContext.close).toHaveBeenCalled();
    expect(revoked).toEqual(["blob:response"]);
    const { videoBlob, posterBlob } = await pending;
    expect(videoBlob.type).toBe("video/webm;codecs=vp8,opus");
    expect(posterBlob).toBe(png);
  });

  it("records only while a phase's media plays: held until each play begins, paused at the switch", async () => {
    const pending = compose();
    const [scenario, response] = videos as [ComposerVideo, ComposerVideo];
    const scenarioPlays = deferred<void>();
    const responsePlays = deferred<void>();
    for (const [name, video, plays] of [["scenario", scenario, scenarioPlays], ["response", response, responsePlays]] as const) {
      video.play.mockImplementationOnce(() => {
        timeline.push(`${name} play`);
        return plays.promise;
      });
    }
    await load();
    expect(timeline).toEqual(["recorder start", "recorder pause", "scenario play"]);
    scenarioPlays.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(timeline.slice(3)).toEqual(["recorder resume"]);

    scenario.fire("ended");
    await vi.advanceTimersByTimeAsync(3000);
    expect(timeline.slice(4)).toEqual(["recorder pause", "response play"]);
    responsePlays.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(timeline.slice(6)).toEqual(["recorder resume"]);

    response.fire("ended");
    await vi.advanceTimersByTimeAsync(2000);
    await pending;
    expect(timeline.slice(7)).toEqual(["recorder stop"]);
  });

  it.each<[string, (video: { scenario: ComposerVideo; response: ComposerVideo }) => void]>([
    ["the scenario refuses to play", ({ scenario }) => scenario.play.mockRejectedValueOnce(new Error("refused"))],
    ["the response refuses to play", ({ response }) => response.play.mockRejectedValueOnce(new Error("refused"))],
  ])("delivers a result, finishing once, when %s", async (_label, refuse) => {
    const pending = compose();
    const result = track(pending);
    const [scenario, response] = videos as [ComposerVideo, ComposerVideo];
    refuse({ scenario, response });
    await load();
    scenario.fire("ended");
    await vi.advanceTimersByTimeAsync(3000);
    response.fire("ended");
    await vi.advanceTimersByTimeAsync(2000);
    expect(await stateOf(result)).toBe("resolved");
    expect(recorders[0]!.stop).toHaveBeenCalledTimes(1);
    expect((await pending).posterBlob).toBe(png);
  });

  it.each<[string, (scenario: ComposerVideo, response: ComposerVideo) => Promise<void>, string]>([
    ["the scenario fails to load", async (scenario) => scenario.fire("error"), SCENARIO_LOAD_FAILED],
    [
      "the response fails before its first data",
      async (scenario, response) => {
        scenario.readyState = 1;
        scenario.fire("loadedmetadata");
        response.readyState = 1;
        response.fire("loadedmetadata");
        response.fire("error");
      },
      RESPONSE_READ_FAILED,
    ],
    [
      "the scenario fails while being positioned",
      async (scenario, response) => {
        Object.assign(scenario, { duration: 3, readyState: 1 });
        scenario.fire("loadedmetadata");
        Object.assign(response, { duration: 2, readyState: 2 });
        response.fire("loadeddata");
        await vi.advanceTimersByTimeAsync(0);
        scenario.fire("error");
      },
      SCENARIO_PREPARE_FAILED,
    ],
    [
      "the canvas offers no 2D context",
      async () => {
        canvas.getContext.mockReturnValue(null);
        await load();
      },
      COMPOSER_INIT_FAILED,
    ],
  ])("fails with its text when %s, releasing the response URL", async (_label, act, message) => {
    const result = track(compose());
    const [scenario, response] = videos as [ComposerVideo, ComposerVideo];
    await act(scenario, response);
    expect(await stateOf(result)).toBe(`rejected: ${message}`);
    expect(revoked).toEqual(["blob:response"]);
  });

  it("finishes the capture first, then fails, when the response cannot be positioned for its phase", async () => {
    const result = track(compose());
    const { scenario, response } = await load();
    response.readyState = 1;
    scenario.fire("ended");
    await vi.advanceTimersByTimeAsync(3000);
    response.fire("error");
    expect(await stateOf(result)).toBe(`rejected: ${RESPONSE_START_FAILED}`);
    expect(recorders[0]!.stop).toHaveBeenCalledTimes(1);
    expect(response.play).not.toHaveBeenCalled();
    expect(revoked).toEqual(["blob:response"]);
  });

  it("fails with its text when the recorder fails mid-way, ending the playback at once", async () => {
    const result = track(compose());
    const { scenario } = await load();
    recorders[0]!.fail(new Error("encoder broke"));
    expect(await stateOf(result)).toBe(`rejected: ${COMBINED_RECORDING_FAILED}`);
    expect(scenario.pause).toHaveBeenCalled();
    expect(cancelAnimationFrame).toHaveBeenCalled();
    expect(audioContext.close).toHaveBeenCalled();
    expect(revoked).toEqual(["blob:response"]);
  });
});
