/** Preferred first: VP8 + Opus is what the project's own recorder produces. */
const RECORDER_CANDIDATES = ["video/webm;codecs=vp8,opus", "video/webm", "video/webm;codecs=vp9,opus"] as const;

/**
 * The first candidate type the recorder reports as supported, or null when there is no
 * recorder or it supports none of them.
 */
export function pickRecorderMimeType(isTypeSupported?: ((mimeType: string) => boolean) | null): string | null {
  if (!isTypeSupported) return null;
  return RECORDER_CANDIDATES.find((candidate) => isTypeSupported(candidate)) ?? null;
}
