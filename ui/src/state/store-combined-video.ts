import { savePatientMedia, type PatientMediaTarget } from "../bridge/commands";
import { saveWorkingMedia } from "../bridge/working-media";
import { capturePosterFrame } from "../media/poster-frame";
import type { TakeCombinedVideo } from "../shared/combined-video";

const DEFAULT_VIDEO_TYPE = "video/webm";
const POSTER_TYPE = "image/png";

/** Where a saved combined video and its poster went (a null path: that file's save failed), and the video's type. */
export interface StoredCombinedVideo {
  videoType: string;
  videoPath: string | null;
  posterPath: string | null;
}

/**
 * Puts a combined video and its poster into the client's folder, the video first. The shell's
 * composer has written both already, so they are moved there; the page's are sent as bytes, and
 * a video that came without a poster gets one taken from the video itself.
 */
export async function storeCombinedVideo(
  patientId: string,
  levelId: number,
  combined: TakeCombinedVideo,
): Promise<StoredCombinedVideo> {
  const target = (kind: PatientMediaTarget["kind"], mimeType: string): PatientMediaTarget => ({
    patientId,
    levelId,
    kind,
    mimeType,
  });
  if (combined.madeBy === "shell") {
    const { videoPath, posterPath, mimeType } = combined;
    return {
      videoType: mimeType,
      videoPath: await saveWorkingMedia(target("composite", mimeType), videoPath),
      posterPath: await saveWorkingMedia(target("composite-poster", POSTER_TYPE), posterPath),
    };
  }
  const { videoBlob, posterBlob } = combined;
  const videoType = videoBlob.type || DEFAULT_VIDEO_TYPE;
  const videoPath = await savePatientMedia(target("composite", videoType), videoBlob);
  const poster = posterBlob ?? (await capturePosterFrame(videoBlob).catch(() => null));
  const posterPath = poster ? await savePatientMedia(target("composite-poster", POSTER_TYPE), poster) : null;
  return { videoType, videoPath, posterPath };
}
