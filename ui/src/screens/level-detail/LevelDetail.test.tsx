import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SCENARIOS } from "../../catalog/scenarios";
import { idleRecordingWorkflow } from "../../testing/records";
import type { DesktopPatientProgress } from "../../shared/app-state";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import { LevelDetail } from "./LevelDetail";
import type { LevelDetailProps, RecordingWorkflow } from "./level-detail-props";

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
const combined: TakeCombinedVideo = { madeBy: "page", videoBlob: blob, posterBlob: null };

function workflow(state: Partial<RecordingWorkflow> = {}): RecordingWorkflow {
  return idleRecordingWorkflow(() => vi.fn(), state);
}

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

const camera = {} as MediaStream;

describe("LevelDetail", () => {
  it.each<[string, Partial<LevelDetailProps>, string[], boolean]>([
    ["idle", {}, [], true],
    ["saved", { progress: [saved] }, ["Watch Video", "Rerecord Video"], true],
    ["saved, with a take begun", { progress: [saved], workflow: workflow({ takeStarted: true }) }, [], true],
    ["camera ready", { workflow: workflow({ cameraReady: true, cameraStream: camera }) }, ["Start recording", "Cancel"], false],
    ["recording", { workflow: workflow({ isRecording: true, cameraReady: true, cameraStream: camera }) }, ["Stop recording"], false],
    ["response recorded", { workflow: workflow({ responseBlob: blob, responseUrl: "blob:r" }) }, ["Combine Videos", "Rerecord Video"], false],
    [
      "combining",
      { workflow: workflow({ responseBlob: blob, responseUrl: "blob:r", isCombining: true }) },
      ["Combining...", "Rerecord Video"],
      false,
    ],
    [
      "combined",
      { workflow: workflow({ responseBlob: blob, combinedVideo: combined, combinedUrl: "blob:c", takeStarted: true }) },
      ["Rerecord Video", "Save Combo"],
      false,
    ],
    [
      "saving",
      { workflow: workflow({ responseBlob: blob, combinedVideo: combined, combinedUrl: "blob:c", isSaving: true }) },
      ["Rerecord Video", "Saving..."],
      false,
    ],
    ["saved with the response still held", { progress: [saved], workflow: workflow({ responseBlob: blob, responseUrl: "blob:r" }) }, ["Watch Video", "Rerecord Video"], false],
  ])("offers the right buttons when %s", (_label, props, expected, readyOffered) => {
    const view = renderDetail(props);
    expect(view.rowLabels).toEqual(expected);
    expect(view.readyOffered).toBe(readyOffered);
    for (const button of view.container.querySelectorAll("button")) expect(button.getAttribute("type")).toBe("button");
  });

  it("disables Combine Videos and Save Combo while they run", () => {
    expect(renderDetail({ workflow: workflow({ responseBlob: blob, isCombining: true }) }).getByText("Combining...")).toHaveProperty("disabled", true);
    expect(renderDetail({ workflow: workflow({ combinedVideo: combined, isSaving: true }) }).getByText("Saving...")).toHaveProperty("disabled", true);
  });

  it.each<[string, RecordingWorkflow["combineProgress"], string | null]>([
    ["a bar with the share of frames done while the shell composes", { done: 42, total: 100 }, "42%"],
    ["the whole share rounded down", { done: 2, total: 3 }, "66%"],
    ["nothing done before the total is known", { done: 0, total: 0 }, "0%"],
    ["the spinner while the page composes, which counts no frames", null, null],
  ])("shows %s", (_label, combineProgress, percent) => {
    const view = renderDetail({ workflow: workflow({ responseBlob: blob, isCombining: true, combineProgress }) });
    const card = view.inView.getByText("Building the combined video locally").closest(".processing-card") as HTMLElement;
    const bar = within(card).queryByRole("progressbar");
    expect(card.querySelector(".spinner") !== null).toBe(percent === null);
    if (percent === null) {
      expect(bar).toBeNull();
      return;
    }
    expect(bar?.getAttribute("value")).toBe(percent.replace("%", ""));
    expect(bar?.getAttribute("max")).toBe("100");
    expect(within(card).getByText(percent)).toBeTruthy();
  });

  it("lets a saved combined video fill the media area, the response under it, and Watch Video open it", () => {
    const view = renderDetail({ progress: [saved], workflow: workflow({ responseUrl: "blob:r", takeStarted: false }) });
    expect(screen.getByText("Combined practice video")).toBeTruthy();
    expect(screen.queryByText("Bundled scenario video")).toBeNull();
    expect(view.container.querySelector(`video[src="${saved.compositePath}"]`)).not.toBeNull();
    expect(view.container.querySelector('video[src="blob:r"]')?.getAttribute("preload")).toBe("metadata");
    fireEvent.click(screen.getByText("Watch Video"));
    expect(view.props.onOpenPlayback).toHaveBeenCalledWith("Ice Cream Order", saved.compositePath);
  });

  it("shows the live preview only while the camera is ready and nothing is recorded yet", () => {
    renderDetail({ workflow: workflow({ cameraReady: true, cameraStream: camera }) });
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
    const takeOf = (url: string): [string, Partial<LevelDetailProps>][] => [
      ["response recorded", { workflow: workflow({ responseBlob: blob, responseUrl: `blob:${url}` }) }],
      [
        "combined",
        { workflow: workflow({ responseBlob: blob, responseUrl: `blob:${url}`, combinedVideo: combined, combinedUrl: "blob:c", takeStarted: true }) },
      ],
      ["saved", { progress: [saved], workflow: workflow({ responseUrl: `blob:${url}` }) }],
    ];
    const steps = [...takeOf("first"), ["new take", { progress: [saved], workflow: workflow({ takeStarted: true }) }], ...takeOf("second")] as const;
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
