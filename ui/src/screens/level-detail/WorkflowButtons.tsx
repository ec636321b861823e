import type { RecordingWorkflow } from "./level-detail-props";
import { RecordingTimer } from "./RecordingTimer";

interface WorkflowButtonsProps {
  workflow: RecordingWorkflow;
  showSavedActions: boolean;
  onWatchVideo(): void;
}

/** The workflow's button row: the saved pair alone, or the buttons of the take's phase. */
export function WorkflowButtons({ workflow, showSavedActions, onWatchVideo }: WorkflowButtonsProps) {
  const { phase } = workflow;
  const rerecord = (
    <button type="button" className="ghost-button" onClick={workflow.resetRecordingWorkflow}>
      Rerecord Video
    </button>
  );
  if (showSavedActions) {
    return (
      <div className="button-row">
        <button type="button" className="primary-action-button" onClick={onWatchVideo}>
          Watch Video
        </button>
        {rerecord}
      </div>
    );
  }
  switch (phase.kind) {
    case "cameraReady":
      return (
        <div className="button-row">
          <button type="button" onClick={workflow.startRecording}>
            Start recording
          </button>
          <button type="button" className="secondary-button" onClick={workflow.resetRecordingWorkflow}>
            Cancel
          </button>
        </div>
      );
    case "recording":
      return (
        <div className="button-row">
          <button type="button" className="secondary-button" onClick={workflow.stopRecording}>
            Stop recording
          </button>
          <RecordingTimer startedAt={phase.startedAt} />
        </div>
      );
    case "recorded":
    case "saved":
    case "combining": {
      const combining = phase.kind === "combining";
      return (
        <div className="button-row">
          <button type="button" className="primary-action-button" disabled={combining} onClick={workflow.combineVideos}>
            {combining ? "Combining..." : "Combine Videos"}
          </button>
          {rerecord}
        </div>
      );
    }
    case "combined":
    case "saving": {
      const saving = phase.kind === "saving";
      return (
        <div className="button-row">
          {rerecord}
          <button type="button" disabled={saving} onClick={workflow.saveCombinedVideo}>
            {saving ? "Saving..." : "Save Combo"}
          </button>
        </div>
      );
    }
    default:
      return <div className="button-row" />;
  }
}
