import { FileVideo } from "../../media/FileVideo";
import type { LevelDetailProps } from "./level-detail-props";
import { scenarioVideoSrc } from "../../catalog/scenario-media";
import { levelProgressFor, storedMediaSrc } from "./level-media";
import { CaptureControls } from "./CaptureControls";
import { CombineProgressBar } from "./CombineProgressBar";
import { LevelMeter } from "./LevelMeter";
import { LivePreview } from "./LivePreview";
import { ResponseVideo } from "./ResponseVideo";
import { heldCombined, heldResponse, liveStream, offersReadyToRecord, takeBegun } from "./take-state";
import { WorkflowButtons } from "./WorkflowButtons";

/** The level detail section: always in the document, shown only in detail mode. */
export function LevelDetail({
  scenario,
  activePatient,
  progress,
  assetPaths,
  active,
  workflow,
  sectionRef,
  onBackToVideoSelection,
  onBackToClientManagement,
  onOpenPlayback,
}: LevelDetailProps) {
  const levelProgress = levelProgressFor(progress, activePatient, scenario.id);
  const storedResponseSrc = storedMediaSrc(levelProgress?.recordingPath);
  const storedCombinedSrc = storedMediaSrc(levelProgress?.compositePath);
  const { phase } = workflow;
  const combined = heldCombined(phase);
  const shownCombinedSrc = combined?.url ?? storedCombinedSrc;
  const shownResponseSrc = heldResponse(phase)?.url ?? storedResponseSrc;
  const showSavedActions = storedCombinedSrc !== null && !takeBegun(phase) && combined === null;
  const stream = liveStream(phase);
  const countdown = phase.kind === "cameraReady" && phase.start?.kind === "countdown" ? phase.start.remaining : null;

  return (
    <section ref={sectionRef} className={active ? "card detail-screen detail-screen-active" : "card detail-screen"}>
      <div className="detail-topbar">
        <button type="button" className="secondary-button" onClick={onBackToVideoSelection}>
          Back to video selection
        </button>
        <button type="button" className="ghost-button" onClick={onBackToClientManagement}>
          Back to client management
        </button>
      </div>
      <div className="toolbar">
        <div>
          <p className="eyebrow">Level detail</p>
          <h2>
            Video {scenario.id}: {scenario.title}
          </h2>
          <p className="muted">{scenario.prompt}</p>
        </div>
        {levelProgress?.recordingPath ? (
          <div className="stat-card">
            <strong>Saved</strong>
            <span>Local recording on file</span>
          </div>
        ) : null}
      </div>
      <div className="detail-grid">
        <div className="stack">
          {shownCombinedSrc ? (
            <>
              <h3>Combined practice video</h3>
              <FileVideo src={shownCombinedSrc} controls className="preview-video" />
              {shownResponseSrc && (
                <>
                  <p className="muted">Self-recorded response</p>
                  <ResponseVideo src={shownResponseSrc} />
                </>
              )}
            </>
          ) : (
            <div className="media-top-grid">
              <div className="stack">
                <h3>Bundled scenario video</h3>
                <FileVideo src={scenarioVideoSrc(scenario, assetPaths)} controls className="preview-video" />
              </div>
              {stream ? (
                <div className="stack">
                  <h3>Live camera preview</h3>
                  <LivePreview stream={stream} videoRef={workflow.livePreviewRef} countdown={countdown} />
                </div>
              ) : shownResponseSrc ? (
                <div className="stack">
                  <h3>Self-recorded response</h3>
                  <ResponseVideo src={shownResponseSrc} />
                </div>
              ) : null}
            </div>
          )}
        </div>
        <div className="stack">
          <h3>Local recording workflow</h3>
          <p className="muted">
            Record a local response, generate the combined practice video on this computer, and save the finished
            video into the client's local media folder.
          </p>
          {activePatient ? (
            <>
              <div className="patient-ready-card">
                <strong>Recording for {activePatient.name}</strong>
                <p className="muted">
                  Use the scenario video on the left, then record the local response when you are ready.
                </p>
                {offersReadyToRecord(phase) && (
                  <button type="button" onClick={workflow.prepareCamera}>
                    Ready to record
                  </button>
                )}
              </div>
              {stream && (
                <div className="capture-panel">
                  {phase.kind === "cameraReady" && <CaptureControls workflow={workflow} stream={stream} />}
                  <LevelMeter stream={stream} />
                </div>
              )}
              <WorkflowButtons
                workflow={workflow}
                showSavedActions={showSavedActions}
                onWatchVideo={() => shownCombinedSrc && onOpenPlayback(scenario.title, shownCombinedSrc)}
              />
            </>
          ) : (
            <div className="processing-card">
              <strong>Create or select a client first</strong>
              <p className="muted">
                Recording is tied to a client profile in the desktop app, so the recording controls stay locked until a
                client is active.
              </p>
            </div>
          )}
          {phase.kind === "combining" && (
            <div className="processing-card">
              {phase.progress ? <CombineProgressBar progress={phase.progress} /> : <div className="spinner" />}
              <div>
                <strong>Building the combined video locally</strong>
                <p className="muted">
                  Nothing leaves this app while the scenario and response are being stitched together.
                </p>
              </div>
            </div>
          )}
          {/* Always present, so that assistive technology hears each new text, failures included. */}
          <div role="status" aria-live="polite" className="workflow-status">
            {workflow.statusMessage && <p className="muted">{workflow.statusMessage}</p>}
          </div>
        </div>
      </div>
    </section>
  );
}
