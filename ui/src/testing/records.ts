import { DEFAULT_RECORDING_PREFERENCES } from "../bridge/recording-preferences";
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
    phase: { kind: "idle", begun: false },
    statusMessage: "",
    preferences: DEFAULT_RECORDING_PREFERENCES,
    devices: { cameras: [], microphones: [] },
    prepareCamera: operation(),
    startRecording: operation(),
    stopRecording: operation(),
    combineVideos: operation(),
    saveCombinedVideo: operation(),
    resetRecordingWorkflow: operation(),
    chooseCamera: operation(),
    chooseMicrophone: operation(),
    setCountdown: operation(),
    ...state,
  };
}
