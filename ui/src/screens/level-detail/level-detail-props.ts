import type { Ref, RefObject } from "react";
import type { RecordingPreferences } from "../../bridge/recording-preferences";
import type { Scenario } from "../../catalog/scenarios";
import type {
  DesktopAppSettings,
  DesktopAssetPaths,
  DesktopPatient,
  DesktopPatientProgress,
} from "../../shared/app-state";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import type { TakePhase } from "./take-state";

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

/** A capture device as the selects list it. */
export interface CaptureDevice {
  id: string;
  label: string;
}

export interface CaptureDevices {
  cameras: readonly CaptureDevice[];
  microphones: readonly CaptureDevice[];
}

/** The take being recorded, and the operations on it. */
export interface RecordingWorkflow {
  phase: TakePhase;
  statusMessage: string;
  /** This computer's camera, microphone and countdown choices. */
  preferences: RecordingPreferences;
  /** The devices to choose from, known once the camera was granted. */
  devices: CaptureDevices;
  /** The live camera preview element, whose first frame "Start recording" waits for. */
  livePreviewRef?: RefObject<HTMLVideoElement>;
  prepareCamera(): void;
  startRecording(): void;
  stopRecording(): void;
  combineVideos(): void;
  saveCombinedVideo(): void;
  /** Discards the take; called by Cancel, Rerecord and by the workspace's navigation. */
  resetRecordingWorkflow(): void;
  chooseCamera(deviceId: string): void;
  chooseMicrophone(deviceId: string): void;
  setCountdown(enabled: boolean): void;
}
