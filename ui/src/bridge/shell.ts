/**
 * The desktop shell injects this object before any page script runs. Only the bridge folder
 * looks at it, so the rest of the interface works the same inside the shell and in a browser.
 */
export interface ParlivoShell {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  convertFileSrc(path: string): string;
  /** Saves a client's media file from its raw bytes; rejects with the plain error text. */
  uploadMedia(request: PatientMediaTarget, body: Blob): Promise<unknown>;
  /** Puts a take's recorded response into the shell's working folder; answers its path there. */
  uploadWorkingMedia(body: Blob): Promise<unknown>;
}

export type PatientMediaKind = "recording" | "composite" | "composite-poster";

/** Which client, level and kind a media file belongs to, and its type (which picks the extension). */
export interface PatientMediaTarget {
  patientId: string;
  levelId: number;
  kind: PatientMediaKind;
  mimeType: string;
}

declare global {
  interface Window {
    __PARLIVO_SHELL__?: Partial<ParlivoShell>;
  }
}

export type CommandName =
  | "load_app_state"
  | "save_app_state"
  | "get_or_create_device_uuid"
  | "load_asset_paths"
  | "ensure_patient_media_directory"
  | "save_patient_video"
  | "delete_patient_media_files"
  | "compose_combined_video"
  | "save_working_media"
  | "discard_working_media"
  | "export_client"
  | "back_up_workspace"
  | "choose_backup"
  | "restore_backup"
  | "cancel_transfer";

/**
 * Events the shell dispatches on the window about the background jobs that commands start: every
 * job reports progress, then ends with exactly one "finished".
 */
export const JOB_PROGRESS_EVENT = "parlivo:job-progress";
export const JOB_FINISHED_EVENT = "parlivo:job-finished";

export interface JobProgressDetail {
  job: number;
  done: number;
  total: number;
}

export type JobFinishedDetail =
  | { job: number; ok: true; value: unknown }
  | { job: number; ok: false; error: string; cause?: string; cancelled?: true };

function currentShell(): Partial<ParlivoShell> | undefined {
  return typeof window === "undefined" ? undefined : window.__PARLIVO_SHELL__;
}

/** The shell loads the interface with this query when it brings it back after its page died or hung. */
const RESTARTED_QUERY = "restarted";

/** Whether this document is the shell's restart of an interface that stopped. */
export function restartedByShell(): boolean {
  return typeof window !== "undefined" && new URLSearchParams(window.location.search).has(RESTARTED_QUERY);
}

/** Checked on every call: the shell may be injected or removed at any time (tests do both). */
export function isShellAvailable(): boolean {
  return typeof currentShell()?.invoke === "function";
}

export function invokeCommand(name: CommandName, args?: Record<string, unknown>): Promise<unknown> {
  const shell = currentShell();
  if (typeof shell?.invoke !== "function") {
    return Promise.reject(new Error(`The desktop runtime is unavailable, so "${name}" cannot run.`));
  }
  // Commands without arguments go out without an argument object at all.
  return args === undefined ? shell.invoke(name) : shell.invoke(name, args);
}

/** The shell's converter from a local file path to a URL the web view can load, if present. */
export function shellFileSourceConverter(): ((path: string) => string) | null {
  const shell = currentShell();
  if (typeof shell?.convertFileSrc !== "function") return null;
  return (path) => shell.convertFileSrc!(path);
}

/** The shell's upload into its working folder, if this shell composes the combined video itself. */
export function shellWorkingMediaUploader(): ((body: Blob) => Promise<unknown>) | null {
  const shell = currentShell();
  if (typeof shell?.uploadWorkingMedia !== "function") return null;
  return (body) => shell.uploadWorkingMedia!(body);
}

/** The shell's direct upload of media bytes, if this shell offers one (older shells do not). */
export function shellMediaUploader(): ((request: PatientMediaTarget, body: Blob) => Promise<unknown>) | null {
  const shell = currentShell();
  if (typeof shell?.uploadMedia !== "function") return null;
  return (request, body) => shell.uploadMedia!(request, body);
}
