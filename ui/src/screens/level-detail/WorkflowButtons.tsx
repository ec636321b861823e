import { useEffect, useRef, type ReactNode } from "react";
import type { RecordingWorkflow } from "./level-detail-props";
import { RecordingTimer } from "./RecordingTimer";

interface WorkflowButtonsProps {
  workflow: RecordingWorkflow;
  showSavedActions: boolean;
  onWatchVideo(): void;
}

/** The buttons of the take's phase; `data-next-step` marks the one a keyboard user most likely wants next. */
function phaseButtons({ workflow, showSavedActions, onWatchVideo }: WorkflowButtonsProps): ReactNode {
  const { phase } = workflow;
  const rerecord = (
    <button type="button" className="ghost-button" onClick={workflow.resetRecordingWorkflow}>
      Rerecord Video
    </button>
  );
  if (showSavedActions) {
    return (
      <>
        <button type="button" className="primary-action-button" data-next-step onClick={onWatchVideo}>
          Watch Video
        </button>
        {rerecord}
      </>
    );
  }
  switch (phase.kind) {
    case "cameraReady":
      return (
        <>
          <button type="button" data-next-step onClick={workflow.startRecording}>
            Start recording
          </button>
          <button type="button" className="secondary-button" onClick={workflow.resetRecordingWorkflow}>
            Cancel
          </button>
        </>
      );
    case "recording":
      return (
        <>
          <button type="button" className="secondary-button" data-next-step onClick={workflow.stopRecording}>
            Stop recording
          </button>
          <RecordingTimer startedAt={phase.startedAt} />
        </>
      );
    case "recorded":
    case "saved":
    case "combining": {
      const combining = phase.kind === "combining";
      return (
        <>
          <button type="button" className="primary-action-button" data-next-step disabled={combining} onClick={workflow.combineVideos}>
            {combining ? "Combining..." : "Combine Videos"}
          </button>
          {rerecord}
        </>
      );
    }
    case "combined":
    case "saving": {
      const saving = phase.kind === "saving";
      return (
        <>
          {rerecord}
          <button type="button" data-next-step disabled={saving} onClick={workflow.saveCombinedVideo}>
            {saving ? "Saving..." : "Save Combo"}
          </button>
        </>
      );
    }
    default:
      return null;
  }
}

/** The workflow's button row: the saved pair alone, or the buttons of the take's phase. */
export function WorkflowButtons(props: WorkflowButtonsProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  const { kind } = props.workflow.phase;
  useEffect(() => {
    // A step that removes the focused button would drop keyboard users back at the page's top.
    const focused = document.activeElement;
    if (focused && focused !== document.body) return;
    rowRef.current?.querySelector<HTMLButtonElement>("[data-next-step]:not(:disabled)")?.focus();
  }, [kind, props.showSavedActions]);
  return (
    <div ref={rowRef} className="button-row">
      {phaseButtons(props)}
    </div>
  );
}
