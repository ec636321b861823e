import { fireEvent, render, screen, within } from "@testing-library/react";
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAudioContext, type FakeAudioContext } from "../../testing/fake-audio-context";
import { SCENARIOS } from "../../catalog/scenarios";
import { idleRecordingWorkflow } from "../../testing/records";
import type { DesktopPatientProgress } from "../../shared/app-state";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import { LevelDetail } from "./LevelDetail";
import type { JobProgress } from "../../bridge/shell-jobs";
import type { WebMRecorder } from "../../media/webm-recorder";
import type { LevelDetailProps, RecordingWorkflow } from "./level-detail-props";
import type { HeldResponse, MissingDevice, TakePhase } from "./take-state";

const scenario = SCENARIOS[0]!;
const patient = { id: "p-1", name: "Ana", notes: "", createdAt: "", updatedAt: "" };
const saved: DesktopPatientProgress = {
  patientId: "p-1",
  levelId: 1,
  completed: true,
  lastPracticedAt: "2026-01-01T00:00:00.000Z",
  compositePath: "http://127.0.0.1:1/t/level-1-composite-1.webm",
  compositeMimeType: "video/webm;codecs=vp8,opus",
  compositePosterPath: null,
};
const blob = new Blob(["x"]);
const video: TakeCombinedVideo = { madeBy: "page", videoBlob: blob, posterBlob: null };
const response: HeldResponse = { response: { blob, workingPath: null }, url: "blob:r" };
const combined = { video, url: "blob:c" };

/** A camera stream with one camera and one microphone track, as the device selects read it. */
function cameraStream(cameraId = "cam-1", microphoneId = "mic-1"): MediaStream {
  const track = (deviceId: string) => ({ getSettings: () => ({ deviceId }) });
  return {
    getVideoTracks: () => [track(cameraId)],
    getAudioTracks: () => [track(microphoneId)],
  } as unknown as MediaStream;
}
const camera = cameraStream();

function workflow(state: Partial<RecordingWorkflow> = {}): RecordingWorkflow {
  return idleRecordingWorkflow(() => vi.fn(), state);
}

const inPhase = (phase: TakePhase, state: Partial<RecordingWorkflow> = {}) => workflow({ phase, ...state });
const cameraReady = (start: Partial<TakePhase & { kind: "cameraReady" }> = {}): TakePhase => ({
  kind: "cameraReady",
  stream: camera,
  missing: [],
  start: null,
  ...start,
});
const recording = (startedAt = 0): TakePhase => ({
  kind: "recording",
  stream: camera,
  recorder: {} as WebMRecorder,
  audioContext: {} as AudioContext,
  input: new AbortController(),
  startedAt,
});

function renderDetail(props: Partial<LevelDetailProps> = {}) {
  const all: LevelDetailProps = {
    scenario,
    activePatient: patient,
    progress: [],
    assetPaths: null,
    active: true,
    workflow: workflow(),
    sectionRef: { current: null },
    onBackToVideoSelection: vi.fn(),
    onBackToClientManagement: vi.fn(),
    onOpenPlayback: vi.fn(),
    ...props,
  };
  const view = render(<LevelDetail {...all} />);
  const row = view.container.querySelector(".button-row");
  const labels = (element: Element | null) =>
    element ? within(element as HTMLElement).queryAllByRole("button").map((button) => button.textContent) : [];
  return {
    ...view,
    props: all,
    rowLabels: labels(row),
    readyOffered: within(view.container).queryByText("Ready to record") !== null,
    inView: within(view.container),
  };
}

let audio: typeof FakeAudioContext;
beforeEach(() => {
  audio = installFakeAudioContext();
});

describe("LevelDetail", () => {
  it.each<[string, Partial<LevelDetailProps>, string[], boolean]>([
    ["idle", {}, [], true],
    ["saved", { progress: [saved] }, ["Watch Video", "Rerecord Video"], true],
    ["saved, with a take begun", { progress: [saved], workflow: inPhase({ kind: "idle", begun: true }) }, [], true],
    ["saved, waiting for the camera", { progress: [saved], workflow: inPhase({ kind: "waitingForCamera" }) }, [], true],
    ["camera ready", { workflow: inPhase(cameraReady()) }, ["Start recording", "Cancel"], false],
    ["recording", { workflow: inPhase(recording()) }, ["Stop recording"], false],
    ["response recorded", { workflow: inPhase({ kind: "recorded", response }) }, ["Combine Videos", "Rerecord Video"], false],
    ["combining", { workflow: inPhase({ kind: "combining", response, progress: null }) }, ["Combining...", "Rerecord Video"], false],
    ["combined", { workflow: inPhase({ kind: "combined", response, combined }) }, ["Rerecord Video", "Save Combo"], false],
    ["saving", { workflow: inPhase({ kind: "saving", response, combined }) }, ["Rerecord Video", "Saving..."], false],
    ["saved with the response still held", { progress: [saved], workflow: inPhase({ kind: "saved", response }) }, ["Watch Video", "Rerecord Video"], false],
    ["saved, its file not written, with the response held", { workflow: inPhase({ kind: "saved", response }) }, ["Combine Videos", "Rerecord Video"], false],
  ])("offers the right buttons when %s", (_label, props, expected, readyOffered) => {
    const view = renderDetail(props);
    expect(view.rowLabels).toEqual(expected);
    expect(view.readyOffered).toBe(readyOffered);
    for (const button of view.container.querySelectorAll("button")) expect(button.getAttribute("type")).toBe("button");
  });

  it("disables Combine Videos and Save Combo while they run", () => {
    expect(renderDetail({ workflow: inPhase({ kind: "combining", response, progress: null }) }).getByText("Combining...")).toHaveProperty("disabled", true);
    expect(renderDetail({ workflow: inPhase({ kind: "saving", response, combined }) }).getByText("Saving...")).toHaveProperty("disabled", true);
  });

  it.each<[string, JobProgress | null, string | null]>([
    ["a bar with the share of frames done while the shell composes", { done: 42, total: 100 }, "42%"],
    ["the whole share rounded down", { done: 2, total: 3 }, "66%"],
    ["nothing done before the total is known", { done: 0, total: 0 }, "0%"],
    ["the spinner while the page composes, which counts no frames", null, null],
  ])("shows %s", (_label, combineProgress, percent) => {
    const view = renderDetail({ workflow: inPhase({ kind: "combining", response, progress: combineProgress }) });
    const card = view.inView.getByText("Building the combined video locally").closest(".processing-card") as HTMLElement;
    const bar = within(card).queryByRole("progressbar");
    expect(card.querySelector(".spinner") !== null).toBe(percent === null);
    if (percent === null) {
      expect(bar).toBeNull();
      return;
    }
    expect(bar?.getAttribute("aria-valuenow")).toBe(percent.replace("%", ""));
    expect(bar?.getAttribute("aria-valuemin")).toBe("0");
    expect(bar?.getAttribute("aria-valuemax")).toBe("100");
    expect(bar?.getAttribute("aria-label")).toBe("Combined video progress");
    // The fill shows the same share: slid left by what is left to do.
    expect((bar?.firstElementChild as HTMLElement).style.transform).toBe(`translateX(${Number(percent.replace("%", "")) - 100}%)`);
    expect(within(card).getByText(percent)).toBeTruthy();
  });

  it("lets a saved combined video fill the media area, the response under it, and Watch Video open it", () => {
    const view = renderDetail({ progress: [saved], workflow: inPhase({ kind: "saved", response }) });
    expect(screen.getByText("Combined practice video")).toBeTruthy();
    expect(screen.queryByText("Bundled scenario video")).toBeNull();
    expect(view.container.querySelector(`video[src="${saved.compositePath}"]`)).not.toBeNull();
    expect(view.container.querySelector('video[src="blob:r"]')?.getAttribute("preload")).toBe("metadata");
    fireEvent.click(screen.getByText("Watch Video"));
    expect(view.props.onOpenPlayback).toHaveBeenCalledWith("Ice Cream Order", saved.compositePath);
  });

  it("shows the live preview only while the camera is ready and nothing is recorded yet", () => {
    renderDetail({ workflow: inPhase(cameraReady()) });
    expect(screen.getByText("Live camera preview")).toBeTruthy();
    expect(screen.getByText("Bundled scenario video")).toBeTruthy();
  });

  it("locks the workflow without a client, keeping the scenario video playable", () => {
    const view = renderDetail({ activePatient: null });
    expect(screen.getByText("Create or select a client first")).toBeTruthy();
    expect(view.container.querySelector(".button-row")).toBeNull();
    expect(view.container.querySelector('video[src="/assets/scenarios/level1.mp4"]')).not.toBeNull();
    expect(view.readyOffered).toBe(false);
  });

  it("lets every player that leaves the page go of its file, through a whole take and a new one", () => {
    const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
    const responseAt = (url: string): HeldResponse => ({ response: { blob, workingPath: null }, url: `blob:${url}` });
    const takeOf = (url: string): [string, Partial<LevelDetailProps>][] => [
      ["response recorded", { workflow: inPhase({ kind: "recorded", response: responseAt(url) }) }],
      ["combined", { workflow: inPhase({ kind: "combined", response: responseAt(url), combined }) }],
      ["saved", { progress: [saved], workflow: inPhase({ kind: "saved", response: responseAt(url) }) }],
    ];
    const steps = [...takeOf("first"), ["new take", { progress: [saved], workflow: inPhase({ kind: "idle", begun: true }) }], ...takeOf("second")] as const;
    const view = renderDetail();
    const mounted = new Set<HTMLVideoElement>();
    const check = (step: string) => {
      const onPage = [...view.container.querySelectorAll("video")];
      for (const video of onPage) mounted.add(video);
      for (const video of mounted) {
        const where = `${step}: ${video.getAttribute("src") ?? "released"}`;
        if (onPage.includes(video)) expect(video.getAttribute("src"), where).not.toBeNull();
        else expect([video.getAttribute("src"), load.mock.contexts.includes(video)], where).toEqual([null, true]);
      }
    };
    check("idle");
    for (const [step, props] of steps) {
      view.rerender(<LevelDetail {...view.props} {...props} />);
      check(step);
    }
    view.unmount();
    check("left the level");
    // The walk saw players come and go: the scenario's, each response's in both layouts, the combined one.
    expect(mounted.size).toBeGreaterThanOrEqual(5);
  });

  it("shows the Saved card only for a record that carries a recording path", () => {
    expect(renderDetail({ progress: [saved] }).inView.queryByText("Local recording on file")).toBeNull();
    const withRecording = renderDetail({ progress: [{ ...saved, recordingPath: "/data/r.webm" }] });
    expect(withRecording.inView.getByText("Local recording on file")).toBeTruthy();
  });
});

describe("the capture controls", () => {
  const devices = {
    cameras: [
      { id: "cam-1", label: "Built-in camera" },
      { id: "cam-2", label: "USB camera" },
    ],
    microphones: [{ id: "mic-1", label: "Headset" }],
  };

  it("lists the cameras and microphones by label, the live ones chosen, and switches on a choice", () => {
    const view = renderDetail({ workflow: inPhase(cameraReady(), { devices }) });
    const cameraSelect = view.inView.getByLabelText("Camera") as HTMLSelectElement;
    const microphoneSelect = view.inView.getByLabelText("Microphone") as HTMLSelectElement;
    expect([...cameraSelect.options].map((option) => option.textContent)).toEqual(["Built-in camera", "USB camera"]);
    expect([cameraSelect.value, microphoneSelect.value]).toEqual(["cam-1", "mic-1"]);
    fireEvent.change(cameraSelect, { target: { value: "cam-2" } });
    expect(view.props.workflow.chooseCamera).toHaveBeenCalledWith("cam-2");
  });

  it.each<[string, MissingDevice[], string[]]>([
    ["nothing while every remembered device is there", [], []],
    ["which remembered device was gone and that the default stands in", ["camera"], ["The camera chosen before is not connected, so the default camera is used."]],
    [
      "both notes when both were gone",
      ["camera", "microphone"],
      [
        "The camera chosen before is not connected, so the default camera is used.",
        "The microphone chosen before is not connected, so the default microphone is used.",
      ],
    ],
  ])("says %s", (_label, missing, notes) => {
    const view = renderDetail({ workflow: inPhase(cameraReady({ missing }), { devices }) });
    expect([...view.container.querySelectorAll(".device-note")].map((note) => note.textContent)).toEqual(notes);
  });

  it("offers the countdown, off by default, and shows the seconds left over the mirrored preview", () => {
    const idle = renderDetail({ workflow: inPhase(cameraReady()) });
    const box = idle.inView.getByLabelText("Count down 3-2-1 before recording") as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(idle.props.workflow.setCountdown).toHaveBeenCalledWith(true);
    expect(idle.container.querySelector(".countdown")).toBeNull();
    idle.unmount();

    const counting = cameraReady({ start: { kind: "countdown", remaining: 2, audioContext: {} as AudioContext, ticker: 0 as never } });
    const view = renderDetail({ workflow: inPhase(counting) });
    expect(view.container.querySelector(".live-preview .countdown")?.textContent).toBe("2");
    expect(view.container.querySelector("video.live-preview-video")).not.toBeNull();
    expect((view.inView.getByLabelText("Camera") as HTMLSelectElement).disabled).toBe(true);
  });

  it("runs the timer as m:ss from the recorder's start and drops it when the recording ends", () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(0);
      const startedAt = performance.now();
      const view = renderDetail({ workflow: inPhase(recording(startedAt)) });
      const timer = () => view.container.querySelector('[role="timer"]')?.textContent ?? null;
      expect(timer()).toBe("0:00");
      act(() => vi.advanceTimersByTime(65_000));
      expect(timer()).toBe("1:05");
      view.rerender(<LevelDetail {...view.props} workflow={inPhase({ kind: "recorded", response })} />);
      expect(timer()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("meters the take's own stream with one audio context, released with the take", async () => {
    const view = renderDetail({ workflow: inPhase(cameraReady()) });
    audio.level = 0.5;
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    const meter = view.container.querySelector("meter") as HTMLMeterElement;
    expect(meter.value).toBeGreaterThan(0.8);
    // The camera stage becomes the recording: the same stream, the same meter.
    view.rerender(<LevelDetail {...view.props} workflow={inPhase(recording())} />);
    expect(audio.made).toHaveLength(1);
    expect(audio.made[0]!.sources.map((source) => source.stream)).toEqual([camera]);
    expect(audio.made[0]!.close).not.toHaveBeenCalled();

    view.rerender(<LevelDetail {...view.props} workflow={inPhase({ kind: "recorded", response })} />);
    expect(audio.made[0]!.close).toHaveBeenCalledTimes(1);
    expect(audio.made[0]!.sources[0]!.disconnect).toHaveBeenCalled();
  });
});

describe("keyboard focus across the steps", () => {
  it("moves to the next step's button when a step removed the focused one, and stays put elsewhere", () => {
    const view = renderDetail({ workflow: inPhase(cameraReady()) });
    const start = view.inView.getByText("Start recording");
    start.focus();
    // The click's step replaces the row; the focused button leaves the page with it.
    view.rerender(<LevelDetail {...view.props} workflow={inPhase(recording())} />);
    expect(document.activeElement?.textContent).toBe("Stop recording");

    view.inView.getByText("Back to video selection").focus();
    view.rerender(<LevelDetail {...view.props} workflow={inPhase({ kind: "recorded", response })} />);
    expect(document.activeElement?.textContent).toBe("Back to video selection");
  });
});
