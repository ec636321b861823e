import { toMediaUrl } from "../../bridge/media-paths";
import type { JobProgress } from "../../bridge/shell-jobs";
import { composeInShell, discardWorkingMedia, shellComposesVideo, uploadTakeResponse } from "../../bridge/working-media";
import type { Scenario } from "../../catalog/scenarios";
import { composeCombinedVideo } from "../../media/combined-video-composer";
import { createGestureAudioContext } from "../../media/gesture-audio-context";
import type { DesktopAssetPaths } from "../../shared/app-state";
import type { TakeCombinedVideo } from "../../shared/combined-video";
import { composerScenarioUrl } from "../../catalog/scenario-media";

/**
 * A take's recorded response. When the shell composes the combined video, the recording goes to
 * its working folder as soon as it is there, and `workingPath` says where it landed.
 */
export interface TakeResponse {
  blob: Blob;
  workingPath: Promise<string> | null;
}

export function keepResponse(blob: Blob): TakeResponse {
  if (!shellComposesVideo()) return { blob, workingPath: null };
  const workingPath = uploadTakeResponse(blob);
  // A failed upload is reported when "Combine Videos" needs it.
  workingPath.catch(() => undefined);
  return { blob, workingPath };
}

/**
 * Combines the take's response with the scenario: natively in the shell, which reports progress,
 * or else in the page. Called inside the click, where the page's composer must make its audio
 * context.
 */
export function combineTake(
  scenario: Scenario,
  assetPaths: DesktopAssetPaths | null,
  response: TakeResponse,
  onProgress: (progress: JobProgress) => void,
): Promise<TakeCombinedVideo> {
  const { workingPath } = response;
  if (workingPath) {
    return workingPath
      .then((responsePath) => composeInShell(scenario.scenarioVideoUrl, responsePath, onProgress))
      .then((made) => ({ madeBy: "shell", ...made }));
  }
  return composeCombinedVideo({
    scenarioVideoUrl: composerScenarioUrl(scenario, assetPaths),
    responseBlob: response.blob,
    audioContext: createGestureAudioContext(),
  }).then(({ videoBlob, posterBlob }) => ({ madeBy: "page", videoBlob, posterBlob }));
}

/** The URL the preview plays a combined video from; release it with `releaseCombinedVideoUrl`. */
export function combinedVideoUrl(combined: TakeCombinedVideo): string {
  return combined.madeBy === "page" ? URL.createObjectURL(combined.videoBlob) : (toMediaUrl(combined.videoPath) ?? "");
}

export function releaseCombinedVideoUrl(combined: TakeCombinedVideo | null, url: string | null): void {
  if (combined?.madeBy === "page" && url) URL.revokeObjectURL(url);
}

/** Ends the take's unsaved work in the shell, if it holds any. */
export const discardTakeMedia = discardWorkingMedia;
