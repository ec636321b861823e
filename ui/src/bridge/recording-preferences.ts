/**
 * How this computer records: the chosen camera and microphone and whether a countdown precedes a
 * recording. They describe the machine, not a client, so they live in the web view's site data
 * (kept by the shell across restarts) rather than in the desktop state file.
 */
export interface RecordingPreferences {
  /** Device ids as the web view reports them; null for the default device. */
  cameraId: string | null;
  microphoneId: string | null;
  /**
   * The chosen devices' names, learnt once they are in use: the web view sometimes hands out new
   * ids after a restart, and a name that only one device has finds the same device again.
   */
  cameraLabel: string | null;
  microphoneLabel: string | null;
  countdown: boolean;
}

export const RECORDING_PREFERENCES_KEY = "plv-recording-preferences";

export const DEFAULT_RECORDING_PREFERENCES: RecordingPreferences = {
  cameraId: null,
  microphoneId: null,
  cameraLabel: null,
  microphoneLabel: null,
  countdown: false,
};

function textOrNull(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function readRecordingPreferences(): RecordingPreferences {
  try {
    const parsed = JSON.parse(window.localStorage.getItem(RECORDING_PREFERENCES_KEY) ?? "null") as Record<string, unknown> | null;
    if (parsed === null || typeof parsed !== "object") return DEFAULT_RECORDING_PREFERENCES;
    return {
      cameraId: textOrNull(parsed.cameraId),
      microphoneId: textOrNull(parsed.microphoneId),
      cameraLabel: textOrNull(parsed.cameraLabel),
      microphoneLabel: textOrNull(parsed.microphoneLabel),
      countdown: parsed.countdown === true,
    };
  } catch {
    return DEFAULT_RECORDING_PREFERENCES;
  }
}

/** A preference that cannot be stored (storage full or disabled) still holds for this session. */
export function writeRecordingPreferences(preferences: RecordingPreferences): void {
  try {
    window.localStorage.setItem(RECORDING_PREFERENCES_KEY, JSON.stringify(preferences));
  } catch {
    // Nothing to tell the clinician: the choice applies until the app closes.
  }
}
