/**
 * A take's combined video, made but not saved yet. The page's own composer hands over the video
 * and its poster as blobs; the shell's native composer leaves both as files in its working
 * folder, which "Save Combo" moves into the client's folder.
 */
export type TakeCombinedVideo =
  | { madeBy: "page"; videoBlob: Blob; posterBlob: Blob | null }
  | { madeBy: "shell"; videoPath: string; posterPath: string; mimeType: string };
