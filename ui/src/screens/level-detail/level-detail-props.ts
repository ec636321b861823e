import type { Ref, RefObject } from "react";
import type { JobProgress } from "../../bridge/shell-jobs";
import type { Scenario } from "../../catalog/scenarios";
import type {
  DesktopAppSettings,
  DesktopAssetPaths,
  DesktopPatient,
  DesktopPatientProgress,
} from "../../shared/app-state";
import type { TakeCombinedVideo } from "../../shared/combined-video";

/**
 * What the workspace hands the level detail. The recording workflow's state lives in the
 * workspace (one take for the whole workspace, not per scenario) so that leaving the detail
 * keeps a running take alive and the library can reset it.
 */
export interface LevelDetailProps {
  scenario: Scenario;
  activePatient: DesktopPatient | null;
  progress: readonly DesktopPatientProgress[];
  assetPaths: DesktopAssetPaths | null;
  /** Detail mode: the section is shown only while this holds. */
  active: boolean;
  workflow: RecordingWorkflow;
  /** The section element, scrolled into view when a scenario opens. */
  sectionRef: Ref<HTMLElement>;
  onBackToVideoSelection(): void;
  onBackToClientManagement(): void;
  onOpenPlayback(title: string, videoSrc: string): void;
}

/** Inputs of the recording workflow, read afresh on every render. */
export interface RecordingWorkflowInputs {
  activePatient: DesktopPatient | null;
  scenario: Scenario;
  assetPaths: DesktopAssetPaths | null;
  settings: DesktopAppSettings;
  deviceUuid: string | null;
  onSaveComposite(patientId: string, levelId: number, combined: TakeCombinedVideo): Promise<void>;
  /** Shows the save celebration; the workspace hides it again after its timer. */
  onCelebrate(): void;
}

/** The take being recorded, and the operations on it. */
export interface RecordingWorkflow {
  statusMessage: string;
  cameraStream: MediaStream | null;
  cameraReady: boolean;
  isRecording: boolean;
  responseBlob: Blob | null;
  responseUrl: string | null;
  /** The take's combined video, made and not yet saved. */
  combinedVideo: TakeCombinedVideo | null;
  combinedUrl: string | null;
  isCombining: boolean;
  /** Frames of the combined video made so far, while the shell composes it; null otherwise. */
  combineProgress: JobProgress | null;
  isSaving: boolean;
  takeStarted: boolean;
  /** The live camera preview element, whose first frame "Start recording" waits for. */
  livePreviewRef?: RefObject<HTMLVideoElement>;
  prepareCamera(): void;
  startRecording(): void;
  stopRecording(): void;
  combineVideos(): void;
  saveCombinedVideo(): void;
  /** Discards the take; called by Cancel, Rerecord and by the workspace's navigation. */
  resetRecordingWorkflow(): void;
}
