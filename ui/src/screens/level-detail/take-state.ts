import type { JobProgress } from "../../bridge/shell-jobs";
import type { WebMRecorder } from "../../media/webm-recorder";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import type { TakeResponse } from "./take-composition";

/** The take's recorded response and the URL its player shows it from. */
export interface HeldResponse {
  response: TakeResponse;
  url: string;
}

/** The take's combined video, made and not yet saved, and the URL its player shows it from. */
export interface HeldCombined {
  video: TakeCombinedVideo;
  url: string;
}

/**
 * What happens between "Start recording" and a running recorder: the optional countdown, then
 * the first-frame wait and the recorder being made. The audio context was made inside the click
 * and goes to the recorder; `input` lets go of the camera at once, even half made.
 */
export type StartStage =
  | { kind: "countdown"; remaining: number; audioContext: AudioContext; ticker: ReturnType<typeof setInterval> }
  | { kind: "preparing"; audioContext: AudioContext; input: AbortController };

/** Devices a remembered choice named that were gone when the camera opened. */
export type MissingDevice = "camera" | "microphone";

/** Where the take stands. Each phase holds exactly the media it owns. */
export type TakePhase =
  /** No take, or (`begun`) one whose camera request failed: the saved actions stay hidden. */
  | { kind: "idle"; begun: boolean }
  | { kind: "waitingForCamera" }
  | { kind: "cameraReady"; stream: MediaStream; missing: readonly MissingDevice[]; start: StartStage | null }
  | {
      kind: "recording";
      stream: MediaStream;
      recorder: WebMRecorder;
      audioContext: AudioContext;
      input: AbortController;
      /** `performance.now()` when the recorder began to capture. */
      startedAt: number;
    }
  | { kind: "recorded"; response: HeldResponse }
  | { kind: "combining"; response: HeldResponse; progress: JobProgress | null }
  | { kind: "combined"; response: HeldResponse; combined: HeldCombined }
  | { kind: "saving"; response: HeldResponse; combined: HeldCombined }
  /** A save finished: the response stays on show until the next reset. */
  | { kind: "saved"; response: HeldResponse };

export interface TakeState {
  /** Advanced by every reset, so that a step finishing late can tell its take was abandoned. */
  take: number;
  phase: TakePhase;
  statusMessage: string;
}

export type TakeEvent =
  | { type: "reset" }
  /** The active client or the selected scenario changed: the camera stage ends, the status empties. */
  | { type: "selectionChanged" }
  | { type: "cameraRequested" }
  | { type: "cameraGranted"; take: number; stream: MediaStream; missing: readonly MissingDevice[]; statusMessage: string }
  | { type: "cameraFailed"; take: number; statusMessage: string }
  | { type: "countdownStarted"; take: number; audioContext: AudioContext; seconds: number; ticker: ReturnType<typeof setInterval>; statusMessage: string }
  | { type: "countdownTicked"; take: number; statusMessage: string }
  | { type: "preparingRecorder"; take: number; audioContext: AudioContext; input: AbortController; statusMessage: string }
  | { type: "recorderStarted"; take: number; recorder: WebMRecorder; startedAt: number; statusMessage: string }
  | { type: "recorderFailed"; take: number; statusMessage: string }
  | { type: "recorded"; take: number; response: HeldResponse; statusMessage: string }
  | { type: "recordingFailed"; take: number; statusMessage: string }
  /** Progress starts at nothing counted when the shell composes; the page's composer counts none. */
  | { type: "combineStarted"; progress: JobProgress | null; statusMessage: string }
  | { type: "combineProgressed"; take: number; progress: JobProgress }
  | { type: "combined"; take: number; combined: HeldCombined; statusMessage: string }
  | { type: "combineFailed"; take: number; statusMessage: string }
  | { type: "saveStarted"; statusMessage: string }
  /** Saves are never abandoned: these carry the video they saved rather than a take. */
  | { type: "saved"; video: TakeCombinedVideo; statusMessage: string }
  | { type: "saveFailed"; video: TakeCombinedVideo };

export const INITIAL_TAKE: TakeState = { take: 0, phase: { kind: "idle", begun: false }, statusMessage: "" };

/** The response the take holds, in every phase after the recording. */
export function heldResponse(phase: TakePhase): HeldResponse | null {
  return "response" in phase ? phase.response : null;
}

export function heldCombined(phase: TakePhase): HeldCombined | null {
  return "combined" in phase ? phase.combined : null;
}

/** The live camera of the take, from the camera stage to the end of the recording. */
export function liveStream(phase: TakePhase): MediaStream | null {
  return phase.kind === "cameraReady" || phase.kind === "recording" ? phase.stream : null;
}

/** Whether a take began since the last reset or save: it hides a stored video's actions. */
export function takeBegun(phase: TakePhase): boolean {
  if (phase.kind === "idle") return phase.begun;
  return phase.kind !== "saved";
}

/** "Ready to record" is offered while no camera, recording or response belongs to the take. */
export function offersReadyToRecord(phase: TakePhase): boolean {
  return phase.kind === "idle" || phase.kind === "waitingForCamera";
}

function isCameraStage(phase: TakePhase): boolean {
  return phase.kind === "waitingForCamera" || phase.kind === "cameraReady";
}

/**
 * The take's one state machine. Events of an abandoned take (an older `take`) and events that
 * do not fit the phase change nothing; whatever media they carried is then released by the
 * caller, which releases everything a step leaves unowned.
 */
export function reduceTake(state: TakeState, event: TakeEvent): TakeState {
  if ("take" in event && event.take !== state.take) return state;
  const { phase } = state;
  const to = (next: TakePhase, statusMessage = state.statusMessage): TakeState => ({ ...state, phase: next, statusMessage });

  switch (event.type) {
    case "reset":
      return { take: state.take + 1, phase: { kind: "idle", begun: false }, statusMessage: "" };
    case "selectionChanged":
      if (isCameraStage(phase)) return { take: state.take + 1, phase: { kind: "idle", begun: true }, statusMessage: "" };
      return state.statusMessage === "" ? state : to(phase, "");
    case "cameraRequested":
      return offersReadyToRecord(phase) ? to({ kind: "waitingForCamera" }) : state;
    case "cameraGranted":
      // A second request, or a device switch, replaces the stream of a camera stage not yet starting.
      if (phase.kind === "waitingForCamera" || (phase.kind === "cameraReady" && phase.start === null)) {
        return to({ kind: "cameraReady", stream: event.stream, missing: event.missing, start: null }, event.statusMessage);
      }
      return state;
    case "cameraFailed":
      return phase.kind === "waitingForCamera" ? to({ kind: "idle", begun: true }, event.statusMessage) : state;
    case "countdownStarted":
      if (phase.kind !== "cameraReady" || phase.start !== null) return state;
      return to(
        { ...phase, start: { kind: "countdown", remaining: event.seconds, audioContext: event.audioContext, ticker: event.ticker } },
        event.statusMessage,
      );
    case "countdownTicked":
      if (phase.kind !== "cameraReady" || phase.start?.kind !== "countdown") return state;
      return to({ ...phase, start: { ...phase.start, remaining: phase.start.remaining - 1 } }, event.statusMessage);
    case "preparingRecorder":
      if (phase.kind !== "cameraReady" || phase.start?.kind === "preparing") return state;
      return to({ ...phase, start: { kind: "preparing", audioContext: event.audioContext, input: event.input } }, event.statusMessage);
    case "recorderStarted":
      if (phase.kind !== "cameraReady" || phase.start?.kind !== "preparing") return state;
      return to(
        {
          kind: "recording",
          stream: phase.stream,
          recorder: event.recorder,
          audioContext: phase.start.audioContext,
          input: phase.start.input,
          startedAt: event.startedAt,
        },
        event.statusMessage,
      );
    case "recorderFailed":
      if (phase.kind !== "cameraReady") return state;
      return to({ ...phase, start: null }, event.statusMessage);
    case "recorded":
      return phase.kind === "recording" ? to({ kind: "recorded", response: event.response }, event.statusMessage) : state;
    case "recordingFailed":
      // Nothing of a failed recording is kept; the camera stays ready for another try.
      if (phase.kind !== "recording") return state;
      return to({ kind: "cameraReady", stream: phase.stream, missing: [], start: null }, event.statusMessage);
    case "combineStarted":
      if (phase.kind !== "recorded" && phase.kind !== "saved") return state;
      return to({ kind: "combining", response: phase.response, progress: event.progress }, event.statusMessage);
    case "combineProgressed":
      return phase.kind === "combining" ? to({ ...phase, progress: event.progress }) : state;
    case "combined":
      if (phase.kind !== "combining") return state;
      return to({ kind: "combined", response: phase.response, combined: event.combined }, event.statusMessage);
    case "combineFailed":
      return phase.kind === "combining" ? to({ kind: "recorded", response: phase.response }, event.statusMessage) : state;
    case "saveStarted":
      return phase.kind === "combined" ? to({ ...phase, kind: "saving" }, event.statusMessage) : state;
    case "saved":
      // A save outlives a reset: its text still shows, while a newer take keeps its own phase.
      if (phase.kind === "saving" && phase.combined.video === event.video) {
        return to({ kind: "saved", response: phase.response }, event.statusMessage);
      }
      return to(phase, event.statusMessage);
    case "saveFailed":
      if (phase.kind === "saving" && phase.combined.video === event.video) return to({ ...phase, kind: "combined" });
      return state;
  }
}
