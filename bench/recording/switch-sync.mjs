// Sync of a combined video's response phase against the response as recorded, measured by
// sound. Each file is read from its own reference moment: the phase switch in the combined
// video, the first moving picture in the response. The mock microphone hums between beeps that
// come once a second; the hum lies near −21 dBFS and the beeps near −7 dBFS.
import { firstSoundAbove, loudOnsets } from "../../tests/e2e/media-measures.mjs";

const BEEP_DBFS = -14;
const SOUND_DBFS = -50;
/** Beeps this close to the end of the phase may be cut off with it, and are not asked for. */
const END_MARGIN_SECONDS = 0.2;
/** Beyond half the beep period, a beep is matched with its neighbour: one is missing. */
const LARGEST_OFFSET_SECONDS = 0.5;

const onsetsFrom = (levels, from) => loudOnsets(levels, BEEP_DBFS).map((time) => time - from).filter((time) => time >= 0);

/**
 * The n-th beep after the switch against the response's n-th beep: the first one's offset, the
 * largest by size, and how many there were. Throws when a beep is missing, which a hole in the
 * sound at the switch causes: nearest-beep matching would hide it.
 */
export function indexedBeepOffsets(outputLevels, switchAt, responseLevels, responseStart, phaseSeconds) {
  const expected = onsetsFrom(responseLevels, responseStart).filter((time) => time < phaseSeconds - END_MARGIN_SECONDS);
  const heard = onsetsFrom(outputLevels, switchAt);
  if (expected.length === 0) throw new Error("the recorded response holds no beep to measure by");
  const offsets = expected.map((time, index) => {
    const offset = (heard[index] ?? Number.POSITIVE_INFINITY) - time;
    if (Math.abs(offset) > LARGEST_OFFSET_SECONDS) {
      throw new Error(
        `beep ${index + 1} of the response (${(time * 1000).toFixed(0)} ms after its first moving picture) is missing after the switch; ` +
          `the beeps heard begin ${heard.map((at) => `${(at * 1000).toFixed(0)} ms`).join(", ") || "nowhere"} after it`,
      );
    }
    return offset;
  });
  const largest = offsets.reduce((worst, offset) => (Math.abs(offset) > Math.abs(worst) ? offset : worst));
  return { first: offsets[0], largest, count: offsets.length };
}

/** How long after its reference moment each file first sounds above −50 dBFS. */
export function firstSoundDelays(outputLevels, switchAt, responseLevels, responseStart) {
  const delays = {
    output: firstSoundAbove(outputLevels, switchAt, SOUND_DBFS) - switchAt,
    response: firstSoundAbove(responseLevels, responseStart, SOUND_DBFS) - responseStart,
  };
  if (Number.isNaN(delays.output)) throw new Error("no sound above −50 dBFS after the phase switch");
  if (Number.isNaN(delays.response)) throw new Error("no sound above −50 dBFS in the recorded response");
  return delays;
}
