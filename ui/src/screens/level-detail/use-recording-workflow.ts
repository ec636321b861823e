import { useEffect, useMemo, useRef, useState } from "react";
import {
  readRecordingPreferences,
  writeRecordingPreferences,
  type RecordingPreferences,
} from "../../bridge/recording-preferences";
import { createGestureAudioContext } from "../../media/gesture-audio-context";
import { waitForVideoFrame } from "../../media/video-waits";
import { sendUsageEvent } from "../../telemetry/send-usage-event";
import type { CaptureDevices, RecordingWorkflow, RecordingWorkflowInputs } from "./level-detail-props";
import { combinedVideoUrl, combineTake, discardTakeMedia, keepResponse } from "./take-composition";
import { createResponseRecorder, requestCamera } from "./take-media";
import { releaseDropped } from "./take-resources";
import { INITIAL_TAKE, offersReadyToRecord, reduceTake, type TakeEvent, type TakeState } from "./take-state";

export const CAMERA_FAILED =
  "Camera access failed on this device. The local recording workflow needs camera permission.";
export const GETTING_CAMERA_READY = "Getting the camera ready...";
export const RECORDING_FAILED = "Could not record the local response. Start recording to try again.";
export const COMBINING = "Generating a combined local video...";
export const COMBINED_READY = "Combined video ready. Save it into the client's folder when ready.";
export const COMBINE_FAILED = "The local combined video could not be created.";
export const SAVING = "Saving combined video to client media folder...";
export const SAVED = "Combined video saved to this client's media folder.";

export const cameraReadyText = (name: string) =>
  `Camera is ready for ${name}. Start recording when the person is in frame.`;
export const recordingText = (name: string) => `Recording a local response for ${name}...`;
export const recordedText = (levelId: number) =>
  `Recorded a local response for Video ${levelId}. Save it to this client's folder when ready.`;
export const countdownText = (seconds: number) => `Recording starts in ${seconds}...`;

export const COUNTDOWN_SECONDS = 3;
const COUNTDOWN_STEP_MS = 1000;

/** What a failed composition says: the shell's text, the page composer's message, or nothing. */
function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : "";
}

const NO_DEVICES: CaptureDevices = { cameras: [], microphones: [] };

/** The devices the web view names once the camera is granted; labels stay empty before. */
async function listDevices(): Promise<CaptureDevices> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  const of = (kind: MediaDeviceKind) =>
    devices
      .filter((device) => device.kind === kind && device.deviceId !== "")
      .map((device, index) => ({ id: device.deviceId, label: device.label || `Device ${index + 1}` }));
  return { cameras: of("videoinput"), microphones: of("audioinput") };
}

/**
 * The take being recorded: camera, response recording, combined video and its save, as one
 * state machine (`reduceTake`). Every step that finishes late carries its take's number, so an
 * abandoned take's results change nothing, and whatever media a step leaves unowned is released
 * right after it.
 */
export function useRecordingWorkflow(inputs: RecordingWorkflowInputs): RecordingWorkflow {
  const latest = useRef(inputs);
  latest.current = inputs;

  const [take, setTake] = useState<TakeState>(INITIAL_TAKE);
  const current = useRef<TakeState>(INITIAL_TAKE);
  const [preferences, setPreferences] = useState<RecordingPreferences>(readRecordingPreferences);
  const preferencesRef = useRef(preferences);
  const [devices, setDevices] = useState<CaptureDevices>(NO_DEVICES);
  const livePreviewRef = useRef<HTMLVideoElement | null>(null);

  const operations = useMemo(() => {
    const dispatch = (event: TakeEvent) => {
      const before = current.current;
      const after = reduceTake(before, event);
      current.current = after;
      releaseDropped(before.phase, event, after.phase, livePreviewRef.current);
      if (after !== before) setTake(after);
    };
    /** Only if this take is still current: a reset since `thisTake` began abandons its steps. */
    const isCurrent = (thisTake: number) => current.current.take === thisTake;

    const updatePreferences = (change: Partial<RecordingPreferences>) => {
      const next = { ...preferencesRef.current, ...change };
      preferencesRef.current = next;
      setPreferences(next);
      writeRecordingPreferences(next);
    };

    const openCamera = (name: string) => {
      const thisTake = current.current.take;
      const asked = preferencesRef.current;
      requestCamera(asked).then(
        ({ stream, missing, remember }) => {
          // New ids and learnt names are kept, unless a device was chosen again meanwhile.
          const { cameraId, microphoneId } = preferencesRef.current;
          if (remember && cameraId === asked.cameraId && microphoneId === asked.microphoneId) updatePreferences(remember);
          dispatch({ type: "cameraGranted", take: thisTake, stream, missing, statusMessage: cameraReadyText(name) });
          if (isCurrent(thisTake)) listDevices().then(setDevices, () => undefined);
        },
        () => dispatch({ type: "cameraFailed", take: thisTake, statusMessage: CAMERA_FAILED }),
      );
    };

    const prepareCamera = () => {
      const { activePatient } = latest.current;
      if (!activePatient || !offersReadyToRecord(current.current.phase)) return;
      discardTakeMedia();
      dispatch({ type: "cameraRequested" });
      openCamera(activePatient.name);
    };

    /** A new device replaces the live stream before recording starts, and is kept for the next takes. */
    const chooseDevice = (
      change: Pick<RecordingPreferences, "cameraId" | "cameraLabel"> | Pick<RecordingPreferences, "microphoneId" | "microphoneLabel">,
    ) => {
      updatePreferences(change);
      const { activePatient } = latest.current;
      const { phase } = current.current;
      if (activePatient && phase.kind === "cameraReady" && phase.start === null) openCamera(activePatient.name);
    };

    const onRecorded = (thisTake: number, levelId: number, blob: Blob) => {
      if (!isCurrent(thisTake)) return;
      const response = { response: keepResponse(blob), url: URL.createObjectURL(blob) };
      dispatch({ type: "recorded", take: thisTake, response, statusMessage: recordedText(levelId) });
    };

    const beginRecorder = (thisTake: number, name: string, levelId: number, audioContext: AudioContext) => {
      const { phase } = current.current;
      if (phase.kind !== "cameraReady") return;
      const { stream } = phase;
      const input = new AbortController();
      dispatch({ type: "preparingRecorder", take: thisTake, audioContext, input, statusMessage: GETTING_CAMERA_READY });
      void (async () => {
        await waitForVideoFrame(livePreviewRef.current);
        // An abandoned take's reset has already released the context and the input.
        if (!isCurrent(thisTake)) return;
        let recorder;
        try {
          recorder = await createResponseRecorder(stream, audioContext, input.signal);
          if (!isCurrent(thisTake)) {
            // Abandoned while the recorder was being made: it never records.
            recorder.stop();
            return;
          }
          await recorder.start();
        } catch {
          dispatch({ type: "recorderFailed", take: thisTake, statusMessage: CAMERA_FAILED });
          return;
        }
        dispatch({ type: "recorderStarted", take: thisTake, recorder, startedAt: performance.now(), statusMessage: recordingText(name) });
        recorder.recording.then(
          (blob) => onRecorded(thisTake, levelId, blob),
          () => dispatch({ type: "recordingFailed", take: thisTake, statusMessage: RECORDING_FAILED }),
        );
      })();
    };

    const countDown = (thisTake: number, name: string, levelId: number) => {
      const { phase } = current.current;
      if (!isCurrent(thisTake) || phase.kind !== "cameraReady" || phase.start?.kind !== "countdown") return;
      const { remaining, audioContext } = phase.start;
      if (remaining > 1) dispatch({ type: "countdownTicked", take: thisTake, statusMessage: countdownText(remaining - 1) });
      else beginRecorder(thisTake, name, levelId, audioContext);
    };

    const startRecording = () => {
      const { activePatient, scenario } = latest.current;
      const { phase, take: thisTake } = current.current;
      // Further clicks while the countdown runs or the recorder is being made start nothing.
      if (!activePatient || phase.kind !== "cameraReady" || phase.start !== null) return;
      const { name } = activePatient;
      const levelId = scenario.id;
      // Made inside the click: later, outside the gesture, the web view would keep it suspended.
      const audioContext = createGestureAudioContext();
      if (!preferencesRef.current.countdown) {
        beginRecorder(thisTake, name, levelId, audioContext);
        return;
      }
      const ticker = setInterval(() => countDown(thisTake, name, levelId), COUNTDOWN_STEP_MS);
      dispatch({
        type: "countdownStarted",
        take: thisTake,
        audioContext,
        seconds: COUNTDOWN_SECONDS,
        ticker,
        statusMessage: countdownText(COUNTDOWN_SECONDS),
      });
    };

    const stopRecording = () => {
      const { phase } = current.current;
      if (phase.kind === "recording") phase.recorder.stop();
    };

    const combineVideos = () => {
      const { scenario, assetPaths } = latest.current;
      const { phase, take: thisTake } = current.current;
      if (phase.kind !== "recorded" && phase.kind !== "saved") return;
      const { response } = phase.response;
      dispatch({ type: "combineStarted", progress: response.workingPath ? { done: 0, total: 0 } : null, statusMessage: COMBINING });
      combineTake(scenario, assetPaths, response, (progress) => dispatch({ type: "combineProgressed", take: thisTake, progress })).then(
        (video) => {
          if (!isCurrent(thisTake)) return;
          dispatch({ type: "combined", take: thisTake, combined: { video, url: combinedVideoUrl(video) }, statusMessage: COMBINED_READY });
        },
        (error: unknown) =>
          dispatch({ type: "combineFailed", take: thisTake, statusMessage: failureText(error) || COMBINE_FAILED }),
      );
    };

    const saveCombinedVideo = () => {
      const { activePatient, scenario, settings, deviceUuid, onSaveComposite, onCelebrate } = latest.current;
      const { phase } = current.current;
      if (!activePatient || phase.kind !== "combined") return;
      const { video } = phase.combined;
      dispatch({ type: "saveStarted", statusMessage: SAVING });
      // A save is never abandoned: a reset meanwhile does not keep it from ending with its text.
      onSaveComposite(activePatient.id, scenario.id, video).then(
        () => {
          sendUsageEvent({
            deviceUuid,
            enabled: settings.shareAnonymousUsageData,
            eventType: "video_saved",
            videoNumber: scenario.id,
          });
          dispatch({ type: "saved", video, statusMessage: SAVED });
          onCelebrate();
        },
        // The status line keeps the saving text, and Save Combo becomes usable again.
        () => dispatch({ type: "saveFailed", video }),
      );
    };

    const resetRecordingWorkflow = () => {
      discardTakeMedia();
      dispatch({ type: "reset" });
    };

    /** Releases everything the take holds when the workspace goes away. */
    const dispose = () => {
      discardTakeMedia();
      const before = current.current;
      current.current = reduceTake(before, { type: "reset" });
      releaseDropped(before.phase, null, current.current.phase, livePreviewRef.current);
    };

    return {
      prepareCamera,
      startRecording,
      stopRecording,
      combineVideos,
      saveCombinedVideo,
      resetRecordingWorkflow,
      // A chosen device's name is learnt from the stream that opens it.
      chooseCamera: (cameraId: string) => chooseDevice({ cameraId, cameraLabel: null }),
      chooseMicrophone: (microphoneId: string) => chooseDevice({ microphoneId, microphoneLabel: null }),
      setCountdown: (countdown: boolean) => updatePreferences({ countdown }),
      selectionChanged: () => dispatch({ type: "selectionChanged" }),
      dispose,
    };
  }, []);

  const { dispose, selectionChanged, ...actions } = operations;
  useEffect(() => dispose, [dispose]);

  // A new client or scenario starts from a quiet status line and no camera stage.
  const patientId = inputs.activePatient?.id ?? null;
  const scenarioId = inputs.scenario.id;
  useEffect(() => selectionChanged(), [patientId, scenarioId, selectionChanged]);

  return {
    phase: take.phase,
    statusMessage: take.statusMessage,
    preferences,
    devices,
    livePreviewRef,
    ...actions,
  };
}
