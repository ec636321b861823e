import { DEFAULT_APP_STATE, type DesktopAppState, type DesktopAssetPaths } from "../shared/app-state";
import { blobToBase64 } from "./blob-to-base64";
import { getOrCreateStoredDeviceUuid, readStoredState, writeStoredState } from "./local-storage";
import { invokeCommand, isShellAvailable, shellMediaUploader, type PatientMediaTarget } from "./shell";

/**
 * One wrapper per native command. Each decides what the page gets when the command fails or
 * the shell is absent. Only a failed state save and a failed media deletion reach the caller:
 * everything else falls back silently, because the interface has nothing useful to say about it.
 * Results are handed on as the native side sent them.
 */

export type { PatientMediaKind, PatientMediaTarget } from "./shell";

export interface PatientVideoSaveRequest extends PatientMediaTarget {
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

/**
 * Saves a media file from its bytes and gives its path, or null on any failure, as
 * `savePatientVideo` does. The shell's direct upload carries the raw bytes; a shell without it
 * gets them as Base64 through the save command, which costs a third more and a slow bridge.
 */
export async function savePatientMedia(target: PatientMediaTarget, body: Blob): Promise<string | null> {
  if (!isShellAvailable()) return null;
  try {
    const upload = shellMediaUploader();
    if (upload) return (await upload({ ...target }, body)) as string | null;
    return await savePatientVideo({ ...target, base64Data: await blobToBase64(body) });
  } catch {
    return null;
  }
}

export async function deletePatientMediaFiles(paths: ReadonlyArray<string | null | undefined>): Promise<void> {
  if (!isShellAvailable()) return;
  const existing = paths.filter((path): path is string => typeof path === "string" && path.length > 0);
  if (existing.length === 0) return;
  await invokeCommand("delete_patient_media_files", { paths: existing });
}
