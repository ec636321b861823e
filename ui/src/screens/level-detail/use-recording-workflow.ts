import type { RecordingWorkflow, RecordingWorkflowInputs } from "./level-detail-props";

/** The idle take: nothing recorded, nothing running. The recording issue fills in the operations. */
export function useRecordingWorkflow(_inputs: RecordingWorkflowInputs): RecordingWorkflow {
  const idle = () => undefined;
  return {
    statusMessage: "",
    cameraStream: null,
    cameraReady: false,
    isRecording: false,
    responseBlob: null,
    responseUrl: null,
    combinedBlob: null,
    combinedUrl: null,
    isCombining: false,
    isSaving: false,
    takeStarted: false,
    prepareCamera: idle,
    startRecording: idle,
    stopRecording: idle,
    combineVideos: idle,
    saveCombinedVideo: idle,
    resetRecordingWorkflow: idle,
  };
}
