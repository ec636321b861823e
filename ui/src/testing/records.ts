import type { DesktopPatientProgress } from "../shared/app-state";
import type { RecordingWorkflow } from "../screens/level-detail/level-detail-props";

/** A progress record that is not done and holds no media, with `fields` laid over it. */
export function progressRecord(
  patientId: string,
  levelId: number,
  fields: Partial<DesktopPatientProgress> = {},
): DesktopPatientProgress {
  return {
    patientId,
    levelId,
    completed: false,
    lastPracticedAt: null,
    compositePath: null,
    compositeMimeType: null,
    compositePosterPath: null,
    ...fields,
  };
}

/** A workflow with nothing recorded; each operation comes from `operation`, `state` laid over it. */
export function idleRecordingWorkflow(
  operation: () => () => void,
  state: Partial<RecordingWorkflow> = {},
): RecordingWorkflow {
  return {
    statusMessage: "",
    cameraStream: null,
    cameraReady: false,
    isRecording: false,
    responseBlob: null,
    responseUrl: null,
    combinedVideo: null,
    combinedUrl: null,
    isCombining: false,
    combineProgress: null,
    isSaving: false,
    takeStarted: false,
    prepareCamera: operation(),
    startRecording: operation(),
    stopRecording: operation(),
    combineVideos: operation(),
    saveCombinedVideo: operation(),
    resetRecordingWorkflow: operation(),
    ...state,
  };
}
