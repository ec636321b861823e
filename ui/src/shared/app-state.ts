/**
 * The persisted application state, one JSON document with camel-case keys. The native side reads
 * and writes the same shape in "desktop-state.json"; the page keeps it unchanged in memory.
 */

export interface DesktopAppSettings {
  shareAnonymousUsageData: boolean;
}

export interface DesktopPatient {
  id: string;
  name: string;
  /** Never written by the interface; a stored value is carried along untouched. */
  age?: string | null;
  notes: string;
  createdAt: string;
  updatedAt: string;
}

export interface DesktopPatientProgress {
  patientId: string;
  levelId: number;
  completed: boolean;
  lastPracticedAt: string | null;
  /** Raw response recordings are not made by the current interface, but stored ones are kept. */
  recordingPath?: string | null;
  recordingMimeType?: string | null;
  compositePath: string | null;
  compositeMimeType: string | null;
  compositePosterPath: string | null;
}

export interface DesktopAppState {
  patients: readonly DesktopPatient[];
  progress: readonly DesktopPatientProgress[];
  activePatientId: string | null;
  settings: DesktopAppSettings;
}

/** The three folders the native side resolves for the page. */
export interface DesktopAssetPaths {
  scenariosDir: string;
  thumbnailsDir: string;
  patientsDir: string;
}

export const DEFAULT_SETTINGS: DesktopAppSettings = Object.freeze({ shareAnonymousUsageData: true });

/** What the page works from whenever nothing can be loaded. */
export const DEFAULT_APP_STATE: DesktopAppState = Object.freeze({
  patients: Object.freeze([]),
  progress: Object.freeze([]),
  activePatientId: null,
  settings: DEFAULT_SETTINGS,
});

const isNonEmptyText = (value: string | null | undefined): boolean =>
  typeof value === "string" && value.length > 0;

/** A level counts as done once it was marked so or any of its media was saved. */
export function isLevelDone(record: DesktopPatientProgress): boolean {
  return record.completed === true || isNonEmptyText(record.recordingPath) || isNonEmptyText(record.compositePath);
}
