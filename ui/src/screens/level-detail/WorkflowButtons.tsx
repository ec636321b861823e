import type { RecordingWorkflow } from "./level-detail-props";

interface WorkflowButtonsProps {
  workflow: RecordingWorkflow;
  showSavedActions: boolean;
  onWatchVideo(): void;
}

/** The workflow's button row: the saved pair alone, or every button whose moment has come. */
export function WorkflowButtons({ workflow, showSavedActions, onWatchVideo }: WorkflowButtonsProps) {
  const { cameraReady, isRecording, responseBlob, combinedVideo, isCombining, isSaving } = workflow;
  if (showSavedActions) {
    return (
      <div className="button-row">
        <button type="button" className="primary-action-button" onClick={onWatchVideo}>
          Watch Video
        </button>
        <button type="button" className="ghost-button" onClick={workflow.resetRecordingWorkflow}>
          Rerecord Video
        </button>
      </div>
    );
  }
  const canStart = cameraReady && !responseBlob && !isRecording;
  const responseOnly = responseBlob !== null && combinedVideo === null;
  return (
    <div className="button-row">
      {canStart && (
        <>
          <button type="button" onClick={workflow.startRecording}>
            Start recording
          </button>
          <button type="button" className="secondary-button" onClick={workflow.resetRecordingWorkflow}>
            Cancel
          </button>
        </>
      )}
      {isRecording && (
        <button type="button" className="secondary-button" onClick={workflow.stopRecording}>
          Stop recording
        </button>
      )}
      {responseOnly && (
        <>
          <button
            type="button"
            className="primary-action-button"
            disabled={isCombining}
            onClick={workflow.combineVideos}
          >
            {isCombining ? "Combining..." : "Combine Videos"}
          </button>
          <button type="button" className="ghost-button" onClick={workflow.resetRecordingWorkflow}>
            Rerecord Video
          </button>
        </>
      )}
      {combinedVideo !== null && (
        <>
          <button type="button" className="ghost-button" onClick={workflow.resetRecordingWorkflow}>
            Rerecord Video
          </button>
          <button type="button" disabled={isSaving} onClick={workflow.saveCombinedVideo}>
            {isSaving ? "Saving..." : "Save Combo"}
          </button>
        </>
      )}
    </div>
  );
}
