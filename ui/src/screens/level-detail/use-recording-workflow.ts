import { useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import type { JobProgress } from "../../bridge/shell-jobs";
import { createGestureAudioContext } from "../../media/gesture-audio-context";
import { waitForVideoFrame } from "../../media/video-waits";
import type { WebMRecorder } from "../../media/webm-recorder";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import { sendUsageEvent } from "../../telemetry/send-usage-event";
import type { RecordingWorkflow, RecordingWorkflowInputs } from "./level-detail-props";
import {
  combinedVideoUrl,
  combineTake,
  discardTakeMedia,
  keepResponse,
  releaseCombinedVideoUrl,
  type TakeResponse,
} from "./take-composition";
import { createResponseRecorder, requestCamera } from "./take-media";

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

/** What a failed composition says: the shell's text, the page composer's message, or nothing. */
function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : "";
}

/**
 * Ends a camera stream. The preview lets go of it first: a track that ends under a playing element
 * makes the web view rebuild that element's pipeline while its software video path waits on the
 * page, which can deadlock the page.
 */
function endStream(stream: MediaStream | null, preview: HTMLVideoElement | null): void {
  if (!stream) return;
  if (preview && preview.srcObject === stream) preview.srcObject = null;
  for (const track of stream.getTracks()) track.stop();
}

function revoke(url: string | null): void {
  if (url) URL.revokeObjectURL(url);
}

/** React state with a ref that always holds the newest value, for the asynchronous steps. */
function useTracked<T>(initial: T): [T, (next: T) => void, MutableRefObject<T>] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useMemo(
    () => (next: T) => {
      ref.current = next;
      setValue(() => next);
    },
    [],
  );
  return [value, set, ref];
}

/** The take's recorder, while it is being made (`recorder` null) and while it records. */
interface RecorderSlot {
  recorder: WebMRecorder | null;
  stream: MediaStream;
  /** Makes the recorder's camera input let go of the stream at once, even half made. */
  input: AbortController;
}

/**
 * The take being recorded: camera, response recording, combined video and its save. A take
 * number, advanced by every reset, lets a step that finishes late see that its take was
 * abandoned and change nothing.
 */
export function useRecordingWorkflow(inputs: RecordingWorkflowInputs): RecordingWorkflow {
  const latest = useRef(inputs);
  latest.current = inputs;

  const [statusMessage, setStatusMessage] = useTracked("");
  const [cameraStream, setCameraStream, cameraStreamRef] = useTracked<MediaStream | null>(null);
  const [cameraReady, setCameraReady] = useTracked(false);
  const [isRecording, setIsRecording] = useTracked(false);
  const [responseBlob, setResponseBlob] = useTracked<Blob | null>(null);
  const [responseUrl, setResponseUrl, responseUrlRef] = useTracked<string | null>(null);
  const [combinedVideo, setCombinedVideo, combinedVideoRef] = useTracked<TakeCombinedVideo | null>(null);
  const [combinedUrl, setCombinedUrl, combinedUrlRef] = useTracked<string | null>(null);
  const [isCombining, setIsCombining, isCombiningRef] = useTracked(false);
  const [combineProgress, setCombineProgress] = useTracked<JobProgress | null>(null);
  const [isSaving, setIsSaving, isSavingRef] = useTracked(false);
  const [takeStarted, setTakeStarted] = useTracked(false);

  const take = useRef(0);
  const takeResponse = useRef<TakeResponse | null>(null);
  const recorder = useRef<RecorderSlot | null>(null);
  /** The take whose recorder is being made: absorbs further Start clicks meanwhile. */
  const startingTake = useRef<number | null>(null);
  const livePreviewRef = useRef<HTMLVideoElement | null>(null);

  const operations = useMemo(() => {
    const clearResponse = () => {
      revoke(responseUrlRef.current);
      takeResponse.current = null;
      setResponseBlob(null);
      setResponseUrl(null);
    };
    const clearCombined = () => {
      releaseCombinedVideoUrl(combinedVideoRef.current, combinedUrlRef.current);
      setCombinedVideo(null);
      setCombinedUrl(null);
    };
    const endCameraStream = (stream: MediaStream | null) => endStream(stream, livePreviewRef.current);
    const replaceCameraStream = (stream: MediaStream | null) => {
      if (cameraStreamRef.current !== stream) endCameraStream(cameraStreamRef.current);
      setCameraStream(stream);
    };
    /** Ends the take's recorder, if any, without letting its recording count. */
    const abandonRecorder = () => {
      const current = recorder.current;
      recorder.current = null;
      if (!current) return;
      // The recorder and its input let go of the camera before the tracks end.
      current.input.abort();
      current.recorder?.stop();
      endCameraStream(current.stream);
    };

    const resetRecordingWorkflow = () => {
      take.current += 1;
      discardTakeMedia();
      clearResponse();
      clearCombined();
      setTakeStarted(false);
      setIsRecording(false);
      setCameraReady(false);
      setStatusMessage("");
      abandonRecorder();
      replaceCameraStream(null);
    };

    const prepareCamera = () => {
      const { activePatient } = latest.current;
      if (!activePatient) return;
      discardTakeMedia();
      clearResponse();
      clearCombined();
      setTakeStarted(true);
      const thisTake = take.current;
      requestCamera().then(
        (stream) => {
          if (take.current !== thisTake) {
            endCameraStream(stream);
            return;
          }
          replaceCameraStream(stream);
          setCameraReady(true);
          setIsRecording(false);
          setStatusMessage(cameraReadyText(activePatient.name));
        },
        () => {
          if (take.current === thisTake) setStatusMessage(CAMERA_FAILED);
        },
      );
    };

    const onRecorded = (thisTake: number, levelId: number, blob: Blob) => {
      if (take.current !== thisTake) return;
      const current = recorder.current;
      recorder.current = null;
      revoke(responseUrlRef.current);
      takeResponse.current = keepResponse(blob);
      setResponseBlob(blob);
      setResponseUrl(URL.createObjectURL(blob));
      clearCombined();
      setTakeStarted(true);
      setStatusMessage(recordedText(levelId));
      setIsRecording(false);
      setCameraReady(false);
      endCameraStream(current?.stream ?? null);
      replaceCameraStream(null);
    };

    /** Nothing of a failed recording is kept; the camera stays ready for another try. */
    const onRecordingFailed = (thisTake: number) => {
      if (take.current !== thisTake) return;
      recorder.current = null;
      setIsRecording(false);
      setStatusMessage(RECORDING_FAILED);
    };

    const startRecording = () => {
      const { activePatient, scenario } = latest.current;
      const stream = cameraStreamRef.current;
      if (!activePatient || !stream) return;
      const thisTake = take.current;
      if (startingTake.current === thisTake || recorder.current) return;
      startingTake.current = thisTake;
      // Made inside the click: later, outside the gesture, the web view would keep it suspended.
      const audioContext = createGestureAudioContext();
      setStatusMessage(GETTING_CAMERA_READY);

      void (async () => {
        try {
          await waitForVideoFrame(livePreviewRef.current);
          if (take.current !== thisTake) {
            void audioContext.close().catch(() => undefined);
            return;
          }
          const slot: RecorderSlot = { recorder: null, stream, input: new AbortController() };
          recorder.current = slot;
          let made: WebMRecorder;
          try {
            made = await createResponseRecorder(stream, audioContext, slot.input.signal);
            slot.recorder = made;
            if (take.current !== thisTake) {
              // Abandoned while the recorder was being made: it never records.
              made.stop();
              return;
            }
            await made.start();
          } catch {
            if (take.current !== thisTake) return;
            recorder.current = null;
            setStatusMessage(CAMERA_FAILED);
            return;
          }
          if (take.current !== thisTake) return;
          setIsRecording(true);
          setStatusMessage(recordingText(activePatient.name));
          made.recording.then(
            (blob) => onRecorded(thisTake, scenario.id, blob),
            () => onRecordingFailed(thisTake),
          );
        } finally {
          if (startingTake.current === thisTake) startingTake.current = null;
        }
      })();
    };

    const stopRecording = () => {
      recorder.current?.recorder?.stop();
    };

    const combineVideos = () => {
      const { scenario, assetPaths } = latest.current;
      const response = takeResponse.current;
      if (!response || isCombiningRef.current) return;
      const thisTake = take.current;
      setIsCombining(true);
      // The shell counts frames from the start; the page's composer knows no progress.
      setCombineProgress(response.workingPath ? { done: 0, total: 0 } : null);
      setStatusMessage(COMBINING);
      combineTake(scenario, assetPaths, response, (progress) => {
        if (take.current === thisTake) setCombineProgress(progress);
      })
        .then(
          (combined) => {
            if (take.current !== thisTake) return;
            clearCombined();
            setCombinedVideo(combined);
            setCombinedUrl(combinedVideoUrl(combined));
            setTakeStarted(true);
            setStatusMessage(COMBINED_READY);
          },
          (error: unknown) => {
            if (take.current !== thisTake) return;
            setStatusMessage(failureText(error) || COMBINE_FAILED);
          },
        )
        .finally(() => {
          setIsCombining(false);
          setCombineProgress(null);
        });
    };

    const saveCombinedVideo = () => {
      const { activePatient, scenario, settings, deviceUuid, onSaveComposite, onCelebrate } = latest.current;
      const video = combinedVideoRef.current;
      if (!activePatient || !video || isSavingRef.current) return;
      setIsSaving(true);
      setStatusMessage(SAVING);
      onSaveComposite(activePatient.id, scenario.id, video)
        .then(
          () => {
            sendUsageEvent({
              deviceUuid,
              enabled: settings.shareAnonymousUsageData,
              eventType: "video_saved",
              videoNumber: scenario.id,
            });
            // A newer take's unsaved video, made while this save ran, is not this save's to discard.
            if (combinedVideoRef.current === video) {
              clearCombined();
              setTakeStarted(false);
            }
            setStatusMessage(SAVED);
            onCelebrate();
          },
          // The status line keeps the saving text, and Save Combo becomes usable again.
          () => undefined,
        )
        .finally(() => setIsSaving(false));
    };

    /** Releases everything the take holds when the workspace goes away. */
    const dispose = () => {
      take.current += 1;
      discardTakeMedia();
      revoke(responseUrlRef.current);
      releaseCombinedVideoUrl(combinedVideoRef.current, combinedUrlRef.current);
      abandonRecorder();
      endCameraStream(cameraStreamRef.current);
    };

    return {
      prepareCamera,
      startRecording,
      stopRecording,
      combineVideos,
      saveCombinedVideo,
      resetRecordingWorkflow,
      dispose,
    };
  }, [
    cameraStreamRef,
    combinedVideoRef,
    combinedUrlRef,
    isCombiningRef,
    isSavingRef,
    responseUrlRef,
    setCameraReady,
    setCameraStream,
    setCombineProgress,
    setCombinedVideo,
    setCombinedUrl,
    setIsCombining,
    setIsRecording,
    setIsSaving,
    setResponseBlob,
    setResponseUrl,
    setStatusMessage,
    setTakeStarted,
  ]);

  const { dispose, ...actions } = operations;
  useEffect(() => dispose, [dispose]);

  // A new client or scenario starts from a quiet status line and no camera stage.
  const patientId = inputs.activePatient?.id ?? null;
  const scenarioId = inputs.scenario.id;
  useEffect(() => {
    setCameraReady(false);
    setStatusMessage("");
  }, [patientId, scenarioId, setCameraReady, setStatusMessage]);

  return {
    statusMessage,
    cameraStream,
    cameraReady,
    isRecording,
    responseBlob,
    responseUrl,
    combinedVideo,
    combinedUrl,
    isCombining,
    combineProgress,
    isSaving,
    takeStarted,
    livePreviewRef,
    ...actions,
  };
}
