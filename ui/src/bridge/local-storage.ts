import { DEFAULT_APP_STATE, DEFAULT_SETTINGS, type DesktopAppState } from "../shared/app-state";

/**
 * Without the shell (a plain browser) the page keeps its state and device identifier in the
 * web view's local storage, so the same document stays usable and survives reloads.
 */
export const STATE_STORAGE_KEY = "plv-desktop-state";
export const DEVICE_UUID_STORAGE_KEY = "plv-desktop-device-uuid";

function storage(): Storage | null {
  return typeof window === "undefined" ? null : window.localStorage;
}

export function readStoredState(): DesktopAppState {
  try {
    const text = storage()?.getItem(STATE_STORAGE_KEY);
    if (!text) return DEFAULT_APP_STATE;
    const parsed = JSON.parse(text) as Partial<DesktopAppState> | null;
    if (parsed === null || typeof parsed !== "object") return DEFAULT_APP_STATE;
    return {
      patients: parsed.patients ?? [],
      progress: parsed.progress ?? [],
      activePatientId: parsed.activePatientId ?? null,
      // Stored keys win, and keys this version does not know are kept for the next write.
      settings: { ...DEFAULT_SETTINGS, ...(parsed.settings ?? {}) },
    };
  } catch {
    return DEFAULT_APP_STATE;
  }
}

/** Storage errors (quota, disabled storage) reach the caller, as a failed save must. */
export function writeStoredState(state: DesktopAppState): void {
  storage()?.setItem(STATE_STORAGE_KEY, JSON.stringify(state));
}

export function getOrCreateStoredDeviceUuid(): string | null {
  const store = storage();
  if (!store) return null;
  const stored = store.getItem(DEVICE_UUID_STORAGE_KEY);
  if (stored) return stored;
  const created = crypto.randomUUID();
  store.setItem(DEVICE_UUID_STORAGE_KEY, created);
  return created;
}
