import { useRef, useState } from "react";
import { transfersAvailable } from "../bridge/transfers";
import { SCENARIOS, type Scenario } from "../catalog/scenarios";
import type { DesktopPatient } from "../shared/app-state";
import type { PracticeWorkspaceProps } from "../state/workspace-props";
import { sendUsageEvent } from "../telemetry/send-usage-event";
import { ClientManagement } from "./client-management/ClientManagement";
import { FilterPanel } from "./library/FilterPanel";
import { LevelDetail } from "./level-detail/LevelDetail";
import { useRecordingWorkflow } from "./level-detail/use-recording-workflow";
import { MediaWarningCard } from "./MediaWarningCard";
import { ConfirmClientDeletion } from "./overlays/ConfirmClientDeletion";
import { ConfirmVideoDeletion } from "./overlays/ConfirmVideoDeletion";
import { PlaybackOverlay, type PlaybackVideo } from "./overlays/PlaybackOverlay";
import { SaveCelebration } from "./overlays/SaveCelebration";
import { RestartNoticeCard } from "./RestartNoticeCard";
import { ScenarioLibrary } from "./library/ScenarioLibrary";
import { Sidebar } from "./Sidebar";
import { StatusCards } from "./library/StatusCards";
import { TransferNotice } from "./transfers/TransferNotice";
import { TransferOverlays } from "./transfers/TransferOverlays";
import { useTransfers } from "./transfers/use-transfers";
import { WorkspaceTopBar } from "./library/WorkspaceTopBar";
import { doneLevelIds, firstRecordByLevel } from "./client-management/client-progress";
import { scrollToTopAfterFrames } from "./scroll-into-view";
import { INITIAL_LIBRARY_VIEW, shownScenarios, type LibraryMode, type LibraryView } from "./library/shown-scenarios";
import { useCelebration } from "./use-celebration";
import { useClientForm } from "./client-management/use-client-form";

const FIRST_SCENARIO = SCENARIOS[0]!;

/**
 * Every screen and overlay, drawn from the controller's values. All screen state here lives as
 * long as the document: opening another client or going back resets none of it.
 */
export function PracticeWorkspace(props: PracticeWorkspaceProps) {
  const { patients, progress, activePatientId, settings, deviceUuid, assetPaths } = props;

  const clientForm = useClientForm(patients, activePatientId, props);
  const [libraryView, setLibraryView] = useState<LibraryView>(INITIAL_LIBRARY_VIEW);
  const [selectedScenarioId, setSelectedScenarioId] = useState<number | null>(FIRST_SCENARIO.id);
  const [detailMode, setDetailMode] = useState(false);
  const [pendingClientDeletion, setPendingClientDeletion] = useState<DesktopPatient | null>(null);
  const [pendingVideoDeletion, setPendingVideoDeletion] = useState<Scenario | null>(null);
  const [playbackVideo, setPlaybackVideo] = useState<PlaybackVideo | null>(null);
  const { celebrating, celebrate } = useCelebration();
  const transfers = useTransfers({ clientCount: patients.length, onRestoreBackup: props.onRestoreBackup });
  const canTransfer = transfersAvailable();

  const detailSectionRef = useRef<HTMLElement>(null);
  const libraryCardRef = useRef<HTMLElement>(null);
  const managerCardRef = useRef<HTMLElement>(null);

  const activePatient = patients.find((patient) => patient.id === activePatientId) ?? null;
  const activeId = activePatient?.id ?? null;
  const selectedScenario = SCENARIOS.find((scenario) => scenario.id === selectedScenarioId) ?? FIRST_SCENARIO;
  const done = doneLevelIds(progress, activeId);
  const todoCount = SCENARIOS.length - done.size;

  const workflow = useRecordingWorkflow({
    activePatient,
    scenario: selectedScenario,
    assetPaths,
    settings,
    deviceUuid,
    onSaveComposite: props.onSaveComposite,
    onCelebrate: celebrate,
  });

  const setLibraryMode = (mode: LibraryMode) => setLibraryView((view) => ({ ...view, mode }));

  const openScenario = (scenario: Scenario) => {
    // Reopening the same scenario keeps the response recorded so far.
    if (scenario.id !== selectedScenarioId) workflow.resetRecordingWorkflow();
    setSelectedScenarioId(scenario.id);
    setDetailMode(true);
    sendUsageEvent({
      deviceUuid,
      enabled: settings.shareAnonymousUsageData,
      eventType: "video_opened",
      videoNumber: scenario.id,
    });
    scrollToTopAfterFrames(detailSectionRef, 1);
  };

  const backToVideoSelection = () => {
    setDetailMode(false);
    scrollToTopAfterFrames(libraryCardRef, 2);
  };

  const backToClientManagement = () => {
    setSelectedScenarioId(null);
    setDetailMode(false);
    workflow.resetRecordingWorkflow();
    props.onSelectPatient(null);
    scrollToTopAfterFrames(managerCardRef, 2);
  };

  const confirmClientDeletion = (patient: DesktopPatient) => {
    // The dialog closes at once; the controller owns what happens if storing the deletion fails.
    props.onDeletePatient(patient.id).catch(() => undefined);
    clientForm.forgetClient(patient.id);
    setPendingClientDeletion(null);
  };

  const confirmVideoDeletion = async (scenario: Scenario) => {
    if (activeId === null) return;
    try {
      await props.onDeleteScenarioProgress(activeId, scenario.id);
    } catch {
      // The files or the record could not be removed: the dialog stays open to try again.
      return;
    }
    // A take of the deleted level must not survive it; the stand-in first scenario does not count.
    if (scenario.id === selectedScenarioId) {
      workflow.resetRecordingWorkflow();
      setDetailMode(false);
    }
    setPendingVideoDeletion(null);
  };

  const openPlayback = (title: string, videoSrc: string) => setPlaybackVideo({ title, videoSrc });

  const rootClass = [
    "desktop-shell",
    detailMode && "detail-mode",
    (activePatient !== null || detailMode) && "workspace-mode",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <div className={rootClass}>
      <Sidebar />
      <main className={detailMode ? "content content-detail-mode" : "content"}>
        {props.interfaceRestarted && <RestartNoticeCard />}
        {props.assetLoadWarning && <MediaWarningCard warning={props.assetLoadWarning} />}
        <TransferNotice phase={transfers.phase} onDismiss={transfers.dismiss} />
        {!detailMode && activePatient === null && (
          <ClientManagement
            form={{
              editing: clientForm.editedId !== null,
              name: clientForm.name,
              notes: clientForm.notes,
              settings,
              onNameChange: clientForm.setName,
              onNotesChange: clientForm.setNotes,
              onSubmit: clientForm.submit,
              onCancelEditing: clientForm.cancelEditing,
              onUpdateSettings: props.onUpdateSettings,
            }}
            patients={patients}
            progress={progress}
            managerCardRef={managerCardRef}
            onOpenClient={props.onSelectPatient}
            onEditClient={clientForm.startEditing}
            onDeleteClient={setPendingClientDeletion}
            backup={canTransfer ? { onBackUp: transfers.backUp, onRestore: transfers.restore } : undefined}
          />
        )}
        {!detailMode && activePatient !== null && (
          <>
            <WorkspaceTopBar
              clientName={activePatient.name}
              mode={libraryView.mode}
              onMainMenu={backToClientManagement}
              onModeChange={setLibraryMode}
              onExport={canTransfer ? () => transfers.exportClient(activePatient) : undefined}
            />
            <StatusCards
              mode={libraryView.mode}
              todoCount={todoCount}
              doneCount={done.size}
              onModeChange={setLibraryMode}
            />
            <FilterPanel view={libraryView} onChange={setLibraryView} />
            <ScenarioLibrary
              mode={libraryView.mode}
              shown={shownScenarios(SCENARIOS, done, libraryView)}
              ofCount={libraryView.mode === "todo" ? todoCount : done.size}
              recordsByLevel={firstRecordByLevel(progress, activeId)}
              assetPaths={assetPaths}
              selectedScenarioId={selectedScenarioId}
              sectionRef={libraryCardRef}
              onOpenScenario={openScenario}
              onOpenPlayback={openPlayback}
              onRequestVideoDeletion={setPendingVideoDeletion}
            />
          </>
        )}
        <LevelDetail
          scenario={selectedScenario}
          activePatient={activePatient}
          progress={progress}
          assetPaths={assetPaths}
          active={detailMode}
          workflow={workflow}
          sectionRef={detailSectionRef}
          onBackToVideoSelection={backToVideoSelection}
          onBackToClientManagement={backToClientManagement}
          onOpenPlayback={openPlayback}
        />
        {pendingClientDeletion && (
          <ConfirmClientDeletion
            patient={pendingClientDeletion}
            onConfirm={() => confirmClientDeletion(pendingClientDeletion)}
            onCancel={() => setPendingClientDeletion(null)}
          />
        )}
        {pendingVideoDeletion && (
          <ConfirmVideoDeletion
            scenario={pendingVideoDeletion}
            onConfirm={() => void confirmVideoDeletion(pendingVideoDeletion)}
            onCancel={() => setPendingVideoDeletion(null)}
          />
        )}
        {playbackVideo && <PlaybackOverlay video={playbackVideo} onClose={() => setPlaybackVideo(null)} />}
        <TransferOverlays
          phase={transfers.phase}
          clientCount={patients.length}
          onChooseRestoreMode={transfers.chooseRestoreMode}
          onCancel={transfers.cancel}
        />
        {celebrating && <SaveCelebration />}
      </main>
    </div>
  );
}
