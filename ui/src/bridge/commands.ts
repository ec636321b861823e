import { DEFAULT_APP_STATE, type DesktopAppState, type DesktopAssetPaths } from "../shared/app-state";
import { getOrCreateStoredDeviceUuid, readStoredState, writeStoredState } from "./local-storage";
import { invokeCommand, isShellAvailable } from "./shell";

/**
 * One wrapper per native command. Each decides what the page gets when the command fails or
 * the shell is absent. Only a failed state save and a failed media deletion reach the caller:
 * everything else falls back silently, because the interface has nothing useful to say about it.
 * Results are handed on as the native side sent them.
 */

export type PatientMediaKind = "recording" | "composite" | "composite-poster";

export interface PatientVideoSaveRequest {
  patientId: string;
  levelId: number;
  kind: PatientMediaKind;
  mimeType: string;
  base64Data: string;
}

async function invokeOr<T>(fallback: T, ...call: Parameters<typeof invokeCommand>): Promise<T> {
  try {
    return (await invokeCommand(...call)) as T;
  } catch {
    return fallback;
  }
}

export async function loadAppState(): Promise<DesktopAppState> {
  if (!isShellAvailable()) return readStoredState();
  return invokeOr<DesktopAppState>(DEFAULT_APP_STATE, "load_app_state");
}

export async function saveAppState(state: DesktopAppState): Promise<void> {
  if (!isShellAvailable()) {
    writeStoredState(state);
    return;
  }
  await invokeCommand("save_app_state", { state });
}

export async function getOrCreateDeviceUuid(): Promise<string | null> {
  if (!isShellAvailable()) {
    // Storage that refuses access (private windows, disabled storage) must not stall start-up.
    try {
      return getOrCreateStoredDeviceUuid();
    } catch {
      return null;
    }
  }
  return invokeOr<string | null>(null, "get_or_create_device_uuid");
}

export async function loadAssetPaths(): Promise<DesktopAssetPaths | null> {
  if (!isShellAvailable()) return null;
  return invokeOr<DesktopAssetPaths | null>(null, "load_asset_paths");
}

export async function ensurePatientMediaDirectory(patientId: string): Promise<string | null> {
  if (!isShellAvailable()) return null;
  return invokeOr<string | null>(null, "ensure_patient_media_directory", { patientId });
}

export async function savePatientVideo(request: PatientVideoSaveRequest): Promise<string | null> {
  if (!isShellAvailable()) return null;
  return invokeOr<string | null>(null, "save_patient_video", { ...request });
}

export async function deletePatientMediaFiles(paths: ReadonlyArray<string | null | undefined>): Promise<void> {
  if (!isShellAvailable()) return;
  const existing = paths.filter((path): path is string => typeof path === "string" && path.length > 0);
  if (existing.length === 0) return;
  await invokeCommand("delete_patient_media_files", { paths: existing });
}
