/**
 * Timing rules of the recorder, kept free of the web view so they can be checked on their own.
 * Video runs on a fixed 30 fps grid of slots measured from the start; audio packets are stamped
 * from the samples actually encoded, because the web view stamps Opus packets with the input
 * chunk's time and so produces duplicates.
 */

export const FRAMES_PER_SECOND = 30;
export const FRAME_INTERVAL_US = 1_000_000 / FRAMES_PER_SECOND;
export const KEY_FRAME_INTERVAL_US = 2_000_000;

/** Grid slot due at `elapsedUs`, or null while the last captured slot is still current. */
export function dueFrameSlot(elapsedUs: number, lastSlot: number | null): number | null {
  const slot = Math.floor(elapsedUs / FRAME_INTERVAL_US);
  // A late frame takes the newest slot: missed slots are skipped, never caught up in a burst.
  return lastSlot === null || slot > lastSlot ? slot : null;
}

export function slotTimestampUs(slot: number): number {
  return Math.round(slot * FRAME_INTERVAL_US);
}

/** Whether a frame at `timestampUs` must be a key frame, given the last key frame's time. */
export function isKeyFrameDue(timestampUs: number, lastKeyTimestampUs: number | null): boolean {
  return lastKeyTimestampUs === null || timestampUs - lastKeyTimestampUs >= KEY_FRAME_INTERVAL_US;
}

/** Stamps consecutive audio packets by the samples they carry, starting at 0. */
export class SampleClock {
  private samples = 0;

  constructor(private readonly sampleRate: number) {}

  /** Seconds at which a packet of `durationUs` starts, and its duration in seconds. */
  next(durationUs: number): { timestamp: number; duration: number } {
    const packetSamples = Math.round((durationUs * this.sampleRate) / 1_000_000);
    const timestamp = this.samples / this.sampleRate;
    this.samples += packetSamples;
    return { timestamp, duration: packetSamples / this.sampleRate };
  }
}
