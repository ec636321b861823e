import { invokeCommand, isShellAvailable, shellWorkingMediaUploader, type PatientMediaTarget } from "./shell";
import { runShellJob, type JobProgress } from "./shell-jobs";

/**
 * The shell's side of a take whose combined video it composes natively: the response goes into
 * its working folder, the composition runs there as a background job, and saving moves the
 * results into the client's folder. Failures reject with the shell's own text, which for a
 * composition is the finished sentence the clinician reads.
 */

/** What the native composer made: both files still in the working folder. */
export interface WorkingCombinedVideo {
  videoPath: string;
  posterPath: string;
  mimeType: string;
}

/** Whether the shell composes the combined video itself; without it the page's composer does. */
export function shellComposesVideo(): boolean {
  return isShellAvailable() && shellWorkingMediaUploader() !== null;
}

/** Uploads the take's recorded response into the working folder and answers its path there. */
export async function uploadTakeResponse(response: Blob): Promise<string> {
  const upload = shellWorkingMediaUploader();
  if (!upload) throw new Error("The desktop runtime keeps no working media here.");
  return (await upload(response)) as string;
}

/** Composes the scenario file (a name in the scenarios folder) and the uploaded response. */
export async function composeInShell(
  scenarioFile: string,
  responsePath: string,
  onProgress: (progress: JobProgress) => void,
): Promise<WorkingCombinedVideo> {
  const { videoPath, posterPath, mimeType } = (await runShellJob(
    "compose_combined_video",
    { scenarioFile, responsePath },
    onProgress,
  )) as WorkingCombinedVideo;
  return { videoPath, posterPath, mimeType };
}

/** Moves a working file into the client's folder under the usual name and answers its path, or null on failure. */
export async function saveWorkingMedia(target: PatientMediaTarget, workingPath: string): Promise<string | null> {
  try {
    return (await invokeCommand("save_working_media", { ...target, workingPath })) as string;
  } catch {
    return null;
  }
}

/** Ends the take in the shell: its composition stops and its unsaved files go. Never fails. */
export function discardWorkingMedia(): void {
  if (shellComposesVideo()) void invokeCommand("discard_working_media").catch(() => undefined);
}
