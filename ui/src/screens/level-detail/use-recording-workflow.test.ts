import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SCENARIOS } from "../../catalog/scenarios";
import type { CombinedVideoResult } from "../../media/combined-video-composer";
import { deferred, type Deferred } from "../../testing/deferred";
import { installFakeShell, type CommandHandler, type FakeShell } from "../../testing/fake-shell";
import type { RecordingWorkflowInputs } from "./level-detail-props";
import {
  CAMERA_FAILED,
  COMBINED_READY,
  COMBINE_FAILED,
  RECORDING_FAILED,
  SAVED,
  SAVING,
  cameraReadyText,
  countdownText,
  recordedText,
  recordingText,
  useRecordingWorkflow,
} from "./use-recording-workflow";
import { heldResponse } from "./take-state";
import type { DeviceChoice } from "./take-media";
import { RECORDING_PREFERENCES_KEY, readRecordingPreferences } from "../../bridge/recording-preferences";

const media = vi.hoisted(() => ({
  requestCamera: vi.fn(),
  createResponseRecorder: vi.fn(),
  composeCombinedVideo: vi.fn(),
}));
vi.mock("./take-media", () => ({
  requestCamera: media.requestCamera,
  createResponseRecorder: media.createResponseRecorder,
}));
vi.mock("../../media/combined-video-composer", () => ({ composeCombinedVideo: media.composeCombinedVideo }));
vi.mock("../../media/gesture-audio-context", () => ({
  createGestureAudioContext: () => ({ close: () => Promise.resolve() }),
}));

/** A camera stream whose tracks report whether they were stopped. */
function fakeStream() {
  const tracks = [{ stop: vi.fn() }, { stop: vi.fn() }];
  return {
    stream: { getTracks: () => tracks } as unknown as MediaStream,
    stopped: () => tracks.every((track) => track.stop.mock.calls.length > 0),
  };
}

/** The camera request's answer: the stream, with every remembered device found as it was. */
const granted = (stream: MediaStream, remember: DeviceChoice | null = null) => ({ stream, missing: [], remember });

/** The recorder's side: start resolves, stop delivers the recording the way the real one does. */
class FakeRecorder {
  readonly mimeType = "video/webm;codecs=vp8,opus";
  readonly recording: Promise<Blob>;
  readonly start = vi.fn(() => Promise.resolve());
  readonly stop = vi.fn(() => queueMicrotask(() => this.deliver(new Blob(["response"], { type: this.mimeType }))));
  private deliver!: (data: Blob) => void;
  /** An encoder or muxer fault: the recording rejects, with or without a stop. */
  fail!: (error: Error) => void;
  constructor() {
    this.recording = new Promise<Blob>((resolve, reject) => {
      this.deliver = resolve;
      this.fail = reject;
    });
  }
}

const scenario = SCENARIOS[0]!;
const patient = { id: "p-1", name: "Ana", notes: "", createdAt: "", updatedAt: "" };
let urls: string[];
let revoked: string[];
let onSaveComposite: ReturnType<typeof vi.fn<RecordingWorkflowInputs["onSaveComposite"]>>;
let onCelebrate: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  urls = [];
  revoked = [];
  let next = 0;
  Object.assign(URL, {
    createObjectURL: () => {
      const url = `blob:take-${(next += 1)}`;
      urls.push(url);
      return url;
    },
    revokeObjectURL: (url: string) => revoked.push(url),
  });
  onSaveComposite = vi.fn<RecordingWorkflowInputs["onSaveComposite"]>(() => Promise.resolve());
  onCelebrate = vi.fn<() => void>();
});

afterEach(() => {
  // Answers a test queued and never used must not reach the next one.
  vi.resetAllMocks();
});

function renderWorkflow() {
  const inputs: RecordingWorkflowInputs = {
    activePatient: patient,
    scenario,
    assetPaths: { scenariosDir: "/res/scenarios", thumbnailsDir: "/res/thumbs", patientsDir: "/data/patients" },
    settings: { shareAnonymousUsageData: false },
    deviceUuid: "device",
    onSaveComposite,
    onCelebrate,
  };
  const hook = renderHook((props: RecordingWorkflowInputs) => useRecordingWorkflow(props), { initialProps: inputs });
  return { ...hook, inputs };
}



type Hook = ReturnType<typeof renderWorkflow>;

const responseOf = (hook: Hook) => heldResponse(hook.result.current.phase)?.response;

/** Runs an operation and lets the promises it started settle. */
async function run(hook: Hook, operation: (workflow: Hook["result"]["current"]) => void) {
  await act(async () => {
    operation(hook.result.current);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

/** Opens the camera and starts recording on it. */
async function startTake(hook: Hook) {
  const camera = fakeStream();
  const recorder = new FakeRecorder();
  media.requestCamera.mockResolvedValueOnce(granted(camera.stream));
  media.createResponseRecorder.mockResolvedValueOnce(recorder);
  await run(hook, (workflow) => workflow.prepareCamera());
  await run(hook, (workflow) => workflow.startRecording());
  return { camera, recorder };
}

async function recordResponse(hook: Hook) {
  const take = await startTake(hook);
  await run(hook, (workflow) => workflow.stopRecording());
  return take;
}

describe("useRecordingWorkflow", () => {
  it("walks a take from camera to saved video with its status texts", async () => {
    const hook = renderWorkflow();
    const camera = fakeStream();
    const recorder = new FakeRecorder();
    media.requestCamera.mockResolvedValueOnce(granted(camera.stream));
    media.createResponseRecorder.mockResolvedValueOnce(recorder);

    await run(hook, (workflow) => workflow.prepareCamera());
    expect(media.requestCamera).toHaveBeenCalledWith(expect.objectContaining({ cameraId: null, microphoneId: null }));
    expect(hook.result.current).toMatchObject({ phase: { kind: "cameraReady", stream: camera.stream }, statusMessage: cameraReadyText("Ana") });
    await run(hook, (workflow) => workflow.startRecording());
    expect(hook.result.current).toMatchObject({ phase: { kind: "recording" }, statusMessage: recordingText("Ana") });
    await run(hook, (workflow) => workflow.stopRecording());
    expect(hook.result.current).toMatchObject({
      phase: { kind: "recorded", response: { url: "blob:take-1" } },
      statusMessage: recordedText(1),
    });
    const responseBlob = responseOf(hook)?.blob;
    expect(responseBlob?.type).toBe("video/webm;codecs=vp8,opus");
    expect(camera.stopped()).toBe(true);

    const video = new Blob(["combined"], { type: "video/webm;codecs=vp8,opus" });
    const poster = new Blob(["png"], { type: "image/png" });
    media.composeCombinedVideo.mockResolvedValueOnce({ videoBlob: video, posterBlob: poster });
    await run(hook, (workflow) => workflow.combineVideos());
    expect(media.composeCombinedVideo).toHaveBeenCalledWith(
      expect.objectContaining({ scenarioVideoUrl: "/res/scenarios/level1.mp4", responseBlob }),
    );
    const combined = { madeBy: "page", videoBlob: video, posterBlob: poster };
    expect(hook.result.current).toMatchObject({ phase: { kind: "combined", combined: { video: combined, url: "blob:take-2" } }, statusMessage: COMBINED_READY });

    await run(hook, (workflow) => workflow.saveCombinedVideo());
    expect(onSaveComposite).toHaveBeenCalledWith("p-1", 1, combined);
    expect(onCelebrate).toHaveBeenCalledTimes(1);
    // The response outlives the save; only the combined video's URL is gone.
    expect(hook.result.current).toMatchObject({ phase: { kind: "saved", response: { url: "blob:take-1" } }, statusMessage: SAVED });
    expect(revoked).toEqual(["blob:take-2"]);
  });

  it.each<[string, Error, string]>([
    ["its own message", new Error("Could not load the bundled scenario video."), "Could not load the bundled scenario video."],
    ["the fallback text when it has none", new Error(""), COMBINE_FAILED],
  ])("shows a failed composition's %s and keeps the response", async (_label, failure, text) => {
    const hook = renderWorkflow();
    await recordResponse(hook);
    media.composeCombinedVideo.mockRejectedValueOnce(failure);
    await run(hook, (workflow) => workflow.combineVideos());
    expect(hook.result.current).toMatchObject({ statusMessage: text, phase: { kind: "recorded" } });
  });

  it("keeps the combined video and the saving text when the save fails", async () => {
    const hook = renderWorkflow();
    await recordResponse(hook);
    media.composeCombinedVideo.mockResolvedValueOnce({ videoBlob: new Blob(["v"]), posterBlob: null });
    await run(hook, (workflow) => workflow.combineVideos());
    onSaveComposite.mockRejectedValueOnce(new Error("disk full"));
    await run(hook, (workflow) => workflow.saveCombinedVideo());
    expect(hook.result.current).toMatchObject({ statusMessage: SAVING, phase: { kind: "combined", combined: { url: "blob:take-2" } } });
    expect(onCelebrate).not.toHaveBeenCalled();
  });

  it.each<[string, () => void]>([
    ["the camera refuses", () => media.requestCamera.mockRejectedValueOnce(new DOMException("denied", "NotAllowedError"))],
    [
      "the recorder cannot start",
      () => {
        media.requestCamera.mockResolvedValueOnce(granted(fakeStream().stream));
        media.createResponseRecorder.mockRejectedValueOnce(new Error("no encoder"));
      },
    ],
  ])("shows the camera failure text when %s", async (_label, arrange) => {
    const hook = renderWorkflow();
    arrange();
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.startRecording());
    expect(hook.result.current.statusMessage).toBe(CAMERA_FAILED);
    expect(hook.result.current.phase.kind).not.toBe("recording");
  });

  it.each<[string, (recorder: FakeRecorder, hook: Hook) => Promise<void>]>([
    ["while it records", async (recorder) => recorder.fail(new Error("EncodingError"))],
    [
      "while it finishes",
      async (recorder, hook) => {
        recorder.stop.mockImplementationOnce(() => queueMicrotask(() => recorder.fail(new Error("muxer"))));
        await run(hook, (workflow) => workflow.stopRecording());
      },
    ],
  ])("keeps nothing of a recording that fails %s, and leaves the camera ready for another", async (_label, failure) => {
    const hook = renderWorkflow();
    const { camera, recorder } = await startTake(hook);
    await act(() => failure(recorder, hook));
    expect(hook.result.current).toMatchObject({
      statusMessage: RECORDING_FAILED,
      phase: { kind: "cameraReady", stream: camera.stream, start: null },
    });
    expect(urls).toEqual([]);
    expect(camera.stopped()).toBe(false);

    const retry = new FakeRecorder();
    media.createResponseRecorder.mockResolvedValueOnce(retry);
    await run(hook, (workflow) => workflow.startRecording());
    expect(hook.result.current).toMatchObject({ phase: { kind: "recording" }, statusMessage: recordingText("Ana") });
  });

  it("stops a camera stream that arrives after the take was reset, and shows nothing", async () => {
    const hook = renderWorkflow();
    const late: Deferred<ReturnType<typeof granted>> = deferred();
    media.requestCamera.mockReturnValueOnce(late.promise);
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    const camera = fakeStream();
    await act(async () => late.resolve(granted(camera.stream)));
    expect(camera.stopped()).toBe(true);
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
  });

  it("keeps the stream that arrives last when Ready to record is pressed twice, stopping the other", async () => {
    const hook = renderWorkflow();
    const first = fakeStream();
    const second = fakeStream();
    const answers = [deferred<ReturnType<typeof granted>>(), deferred<ReturnType<typeof granted>>()];
    media.requestCamera.mockReturnValueOnce(answers[0]!.promise).mockReturnValueOnce(answers[1]!.promise);
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.prepareCamera());
    await act(async () => answers[0]!.resolve(granted(first.stream)));
    await act(async () => answers[1]!.resolve(granted(second.stream)));
    expect(hook.result.current.phase).toMatchObject({ kind: "cameraReady", stream: second.stream });
    expect([first.stopped(), second.stopped()]).toEqual([true, false]);
  });

  it("makes one recorder however often Start recording is pressed", async () => {
    const hook = renderWorkflow();
    media.requestCamera.mockResolvedValueOnce(granted(fakeStream().stream));
    media.createResponseRecorder.mockResolvedValue(new FakeRecorder());
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => {
      workflow.startRecording();
      workflow.startRecording();
    });
    await run(hook, (workflow) => workflow.startRecording());
    expect(media.createResponseRecorder).toHaveBeenCalledTimes(1);
  });

  it("discards a recording cut off by a reset: no response, no status text, camera off", async () => {
    const hook = renderWorkflow();
    const { camera, recorder } = await startTake(hook);
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    expect(recorder.stop).toHaveBeenCalled();
    expect(camera.stopped()).toBe(true);
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle", begun: false }, statusMessage: "" });
    expect(urls).toEqual([]);
  });

  it("stops a recorder that is made after the take was reset, never starting it", async () => {
    const hook = renderWorkflow();
    const camera = fakeStream();
    const made: Deferred<FakeRecorder> = deferred();
    media.requestCamera.mockResolvedValueOnce(granted(camera.stream));
    media.createResponseRecorder.mockReturnValueOnce(made.promise);
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.startRecording());
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());

    const late = new FakeRecorder();
    await act(async () => made.resolve(late));
    expect(late.stop).toHaveBeenCalledTimes(1);
    expect(late.start).not.toHaveBeenCalled();
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
    expect(urls).toEqual([]);
    expect(camera.stopped()).toBe(true);
  });

  it("lets a composition that finishes after a reset change nothing", async () => {
    const hook = renderWorkflow();
    await recordResponse(hook);
    const composition: Deferred<CombinedVideoResult> = deferred();
    media.composeCombinedVideo.mockReturnValueOnce(composition.promise);
    await run(hook, (workflow) => workflow.combineVideos());
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    expect(revoked).toEqual(["blob:take-1"]);
    await act(async () => composition.resolve({ videoBlob: new Blob(["late"]), posterBlob: null }));
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
    expect(urls).toEqual(["blob:take-1"]);
  });

  it("releases the response and combined video URLs when the workspace goes away", async () => {
    const hook = renderWorkflow();
    await recordResponse(hook);
    media.composeCombinedVideo.mockResolvedValueOnce({ videoBlob: new Blob(["v"]), posterBlob: null });
    await run(hook, (workflow) => workflow.combineVideos());
    hook.unmount();
    expect(revoked).toEqual(["blob:take-1", "blob:take-2"]);
  });

  it("ends a live camera when the workspace goes away", async () => {
    const hook = renderWorkflow();
    const live = fakeStream();
    media.requestCamera.mockResolvedValueOnce(granted(live.stream));
    await run(hook, (workflow) => workflow.prepareCamera());
    hook.unmount();
    expect(live.stopped()).toBe(true);
  });
});

describe("what a take keeps from when its steps began", () => {
  it("names the client and the scenario as they were when the step began", async () => {
    const hook = renderWorkflow();
    const answer = deferred<ReturnType<typeof granted>>();
    media.requestCamera.mockReturnValueOnce(answer.promise);
    await run(hook, (workflow) => workflow.prepareCamera());
    hook.rerender({ ...hook.inputs, activePatient: { ...patient, name: "Ana Maria" } });
    await act(async () => answer.resolve(granted(fakeStream().stream)));
    expect(hook.result.current.statusMessage).toBe(cameraReadyText("Ana"));

    const recorder = new FakeRecorder();
    media.createResponseRecorder.mockResolvedValueOnce(recorder);
    await run(hook, (workflow) => workflow.startRecording());
    expect(hook.result.current.statusMessage).toBe(recordingText("Ana Maria"));
    // Another scenario is chosen while the recording runs: the recorded text keeps the first.
    hook.rerender({ ...hook.inputs, activePatient: { ...patient, name: "Ana Maria" }, scenario: SCENARIOS[1]! });
    await run(hook, (workflow) => workflow.stopRecording());
    expect(hook.result.current.statusMessage).toBe(recordedText(1));
  });

  it.each<[string, Partial<RecordingWorkflowInputs>]>([
    ["another client", { activePatient: { ...patient, id: "p-2", name: "Ben" } }],
    ["another scenario", { scenario: SCENARIOS[1]! }],
  ])("ends the camera stage and empties the status line when %s is chosen", async (_label, change) => {
    const hook = renderWorkflow();
    const camera = fakeStream();
    media.requestCamera.mockResolvedValueOnce(granted(camera.stream));
    await run(hook, (workflow) => workflow.prepareCamera());
    hook.rerender({ ...hook.inputs, ...change });
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
    expect(camera.stopped()).toBe(true);
  });

  it("lets a save under way end with its text and celebration after Rerecord Video", async () => {
    const hook = renderWorkflow();
    await recordResponse(hook);
    media.composeCombinedVideo.mockResolvedValueOnce({ videoBlob: new Blob(["v"]), posterBlob: null });
    await run(hook, (workflow) => workflow.combineVideos());
    const save = deferred<void>();
    onSaveComposite.mockReturnValueOnce(save.promise);
    await run(hook, (workflow) => workflow.saveCombinedVideo());
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
    await act(async () => save.resolve());
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: SAVED });
    expect(onCelebrate).toHaveBeenCalledTimes(1);
  });
});

describe("the countdown", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    window.localStorage.setItem(RECORDING_PREFERENCES_KEY, JSON.stringify({ countdown: true }));
  });
  afterEach(() => vi.useRealTimers());

  const tick = () => act(async () => vi.advanceTimersByTime(1000));

  it("counts 3, 2, 1 before the recorder is made", async () => {
    const hook = renderWorkflow();
    const { recorder } = await startTake(hook);
    expect(hook.result.current).toMatchObject({ phase: { kind: "cameraReady", start: { kind: "countdown", remaining: 3 } }, statusMessage: countdownText(3) });
    await tick();
    expect(hook.result.current.statusMessage).toBe(countdownText(2));
    await tick();
    expect(hook.result.current.statusMessage).toBe(countdownText(1));
    expect(media.createResponseRecorder).not.toHaveBeenCalled();
    await tick();
    await run(hook, () => undefined);
    expect(recorder.start).toHaveBeenCalledTimes(1);
    expect(hook.result.current).toMatchObject({ phase: { kind: "recording" }, statusMessage: recordingText("Ana") });
  });

  it("is cancelled by Cancel: no recorder is ever made and the camera ends", async () => {
    const hook = renderWorkflow();
    const { camera } = await startTake(hook);
    await tick();
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    await tick();
    await tick();
    expect(media.createResponseRecorder).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
    expect(camera.stopped()).toBe(true);
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
  });
});

describe("choosing the devices", () => {
  afterEach(() => {
    delete (navigator as { mediaDevices?: MediaDevices }).mediaDevices;
  });

  it("switches the live stream to the chosen camera and remembers it for the next take", async () => {
    const hook = renderWorkflow();
    const first = fakeStream();
    const second = fakeStream();
    media.requestCamera.mockResolvedValueOnce(granted(first.stream)).mockResolvedValueOnce(granted(second.stream));
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.chooseCamera("usb-camera"));
    expect(media.requestCamera).toHaveBeenLastCalledWith(expect.objectContaining({ cameraId: "usb-camera", microphoneId: null }));
    expect(hook.result.current.phase).toMatchObject({ kind: "cameraReady", stream: second.stream });
    expect(first.stopped()).toBe(true);
    expect(readRecordingPreferences()).toEqual({ cameraId: "usb-camera", cameraLabel: null, microphoneId: null, microphoneLabel: null, countdown: false });

    hook.unmount();
    const next = renderWorkflow();
    media.requestCamera.mockResolvedValueOnce(granted(fakeStream().stream));
    await run(next, (workflow) => workflow.prepareCamera());
    expect(media.requestCamera).toHaveBeenLastCalledWith(expect.objectContaining({ cameraId: "usb-camera" }));
  });

  it.each<[string, boolean]>([
    ["keeps the device ids and names the camera request brought up to date", false],
    ["keeps a device chosen while the camera was being opened over them", true],
  ])("%s", async (_name, choseMeanwhile) => {
    const hook = renderWorkflow();
    const remember = { cameraId: "cam-new", cameraLabel: "USB camera", microphoneId: null, microphoneLabel: null };
    const answers = [deferred<ReturnType<typeof granted>>(), deferred<ReturnType<typeof granted>>()];
    media.requestCamera.mockReturnValueOnce(answers[0]!.promise).mockReturnValueOnce(answers[1]!.promise);
    await run(hook, (workflow) => workflow.prepareCamera());
    if (choseMeanwhile) await run(hook, (workflow) => workflow.chooseCamera("cam-chosen"));
    await act(async () => answers[0]!.resolve(granted(fakeStream().stream, remember)));
    expect(readRecordingPreferences()).toMatchObject(choseMeanwhile ? { cameraId: "cam-chosen", cameraLabel: null } : remember);
    expect(hook.result.current.preferences).toEqual(readRecordingPreferences());
  });

  it("lists the devices by their labels once the camera is granted", async () => {
    Object.defineProperty(navigator, "mediaDevices", {
      configurable: true,
      value: {
        enumerateDevices: () =>
          Promise.resolve([
            { kind: "videoinput", deviceId: "cam-1", label: "Built-in camera" },
            { kind: "videoinput", deviceId: "cam-2", label: "USB camera" },
            { kind: "audioinput", deviceId: "mic-1", label: "Headset" },
            { kind: "audiooutput", deviceId: "out-1", label: "Speakers" },
          ]),
      },
    });
    const hook = renderWorkflow();
    media.requestCamera.mockResolvedValueOnce(granted(fakeStream().stream));
    await run(hook, (workflow) => workflow.prepareCamera());
    expect(hook.result.current.devices).toEqual({
      cameras: [
        { id: "cam-1", label: "Built-in camera" },
        { id: "cam-2", label: "USB camera" },
      ],
      microphones: [{ id: "mic-1", label: "Headset" }],
    });
  });
});

describe("with the shell composing natively", () => {
  const RESPONSE_PATH = "/data/.working/response-1.webm";
  const made = {
    videoPath: "/data/.working/combined-1.webm",
    posterPath: "/data/.working/combined-poster-1.png",
    mimeType: "video/webm;codecs=vp8,opus",
  };

  function installShell(commands: Partial<Record<"compose_combined_video", CommandHandler>> = {}, upload: () => unknown = () => RESPONSE_PATH) {
    return installFakeShell(
      { compose_combined_video: () => ({ job: 7 }), discard_working_media: () => null, ...commands },
      { uploadWorkingMedia: upload, convertFileSrc: (path) => `http://media${path}` },
    );
  }

  /** Tells the page of job 7 inside act, as the shell's events arrive between renders. */
  const hear = (report: () => void) => act(async () => report());

  it("uploads the response once recorded, composes it in the shell with progress, and saves what the shell made", async () => {
    const shell = installShell();
    const hook = renderWorkflow();
    await recordResponse(hook);
    expect(shell.workingUploads).toEqual([responseOf(hook)?.blob]);

    await run(hook, (workflow) => workflow.combineVideos());
    expect(shell.argsOf("compose_combined_video")).toEqual([{ scenarioFile: "level1.mp4", responsePath: RESPONSE_PATH }]);
    expect(hook.result.current.phase).toMatchObject({ kind: "combining", progress: { done: 0, total: 0 } });
    await hear(() => shell.reportJobProgress(7, 30, 120));
    await hear(() => shell.reportJobProgress(6, 90, 120)); // another job's
    expect(hook.result.current.phase).toMatchObject({ kind: "combining", progress: { done: 30, total: 120 } });

    await hear(() => shell.finishJob({ job: 7, ok: true, value: { ...made, frames: 120 } }));
    const combined = { madeBy: "shell", ...made };
    expect(hook.result.current).toMatchObject({
      phase: { kind: "combined", combined: { video: combined, url: `http://media${made.videoPath}` } },
      statusMessage: COMBINED_READY,
    });
    expect(media.composeCombinedVideo).not.toHaveBeenCalled();

    await run(hook, (workflow) => workflow.saveCombinedVideo());
    expect(onSaveComposite).toHaveBeenCalledWith("p-1", 1, combined);
    expect(revoked).toEqual([]); // the shell's file is no object URL
  });

  it.each<[string, (shell: FakeShell) => Promise<void>, () => FakeShell]>([
    [
      "the job's finished sentence",
      (shell) => hear(() => shell.finishJob({ job: 7, ok: false, error: "Could not read the local response video.", cause: "EBML" })),
      () => installShell(),
    ],
    ["the command's refusal", async () => undefined, () => installShell({ compose_combined_video: () => Promise.reject("Could not read the local response video.") })],
  ])("shows %s and keeps the response for another try", async (_label, fail, install) => {
    const shell = install();
    const hook = renderWorkflow();
    await recordResponse(hook);
    await run(hook, (workflow) => workflow.combineVideos());
    await fail(shell);
    expect(hook.result.current).toMatchObject({ statusMessage: "Could not read the local response video.", phase: { kind: "recorded" } });
  });

  it("shows why the response could not reach the shell, and composes nothing", async () => {
    const shell = installShell({}, () => Promise.reject("Could not save recording: No space left on device"));
    const hook = renderWorkflow();
    await recordResponse(hook);
    await run(hook, (workflow) => workflow.combineVideos());
    expect(hook.result.current.statusMessage).toBe("Could not save recording: No space left on device");
    expect(shell.argsOf("compose_combined_video")).toEqual([]);
  });

  it("discards the shell's take on a new take and on a reset, and lets a late result change nothing", async () => {
    const shell = installShell();
    const hook = renderWorkflow();
    await recordResponse(hook);
    expect(shell.argsOf("discard_working_media")).toHaveLength(1); // Ready to record began a new take
    await run(hook, (workflow) => workflow.combineVideos());
    await run(hook, (workflow) => workflow.resetRecordingWorkflow());
    expect(shell.argsOf("discard_working_media")).toHaveLength(2);
    await hear(() => shell.finishJob({ job: 7, ok: false, cancelled: true, error: "Cancelled." }));
    expect(hook.result.current).toMatchObject({ phase: { kind: "idle" }, statusMessage: "" });
  });
});

describe("ending the camera", () => {
  // A track that ends under a playing element can deadlock the web view, so the preview and the
  // recorder's camera input must have let go of the stream by the time any of its tracks stops.
  type Ending = [name: string, recorderMade: boolean, end: (hook: Hook) => Promise<void>];
  const endings: Ending[] = [
    ["a finished recording", true, (hook) => run(hook, (workflow) => workflow.stopRecording())],
    ["an abandoned take", true, (hook) => run(hook, (workflow) => workflow.resetRecordingWorkflow())],
    ["a take abandoned while its recorder is being made", false, (hook) => run(hook, (workflow) => workflow.resetRecordingWorkflow())],
    ["the workspace going away", true, async (hook) => hook.unmount()],
  ];

  it.each(endings)("happens after preview and recorder let go: %s", async (_name, recorderMade, end) => {
    const hook = renderWorkflow();
    const preview = document.createElement("video");
    const recorder = new FakeRecorder();
    let input: AbortSignal | null = null;
    const recorderLetGo = () => recorder.stop.mock.calls.length > 0 || input?.aborted === true;
    const seenAtTrackStop: [MediaProvider | null, boolean][] = [];
    const track = { stop: vi.fn(() => seenAtTrackStop.push([preview.srcObject, recorderLetGo()])) };
    const stream = { getTracks: () => [track] } as unknown as MediaStream;
    media.requestCamera.mockResolvedValueOnce(granted(stream));
    media.createResponseRecorder.mockImplementationOnce((_stream: MediaStream, _context: AudioContext, signal: AbortSignal) => {
      input = signal;
      return recorderMade ? Promise.resolve(recorder) : new Promise(() => undefined);
    });
    await run(hook, (workflow) => workflow.prepareCamera());
    await run(hook, (workflow) => workflow.startRecording());
    (hook.result.current.livePreviewRef as { current: HTMLVideoElement | null }).current = preview;
    preview.srcObject = stream;

    await end(hook);
    expect(seenAtTrackStop.length).toBeGreaterThan(0);
    for (const seen of seenAtTrackStop) expect(seen).toEqual([null, true]);
  });
});
