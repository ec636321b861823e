// Measures of recorded media files through ffprobe and ffmpeg's filters, shared by the recording
// road's checks and the recording benchmark. Times are in seconds of the file's own timeline.
import { execFileSync, spawnSync } from "node:child_process";

/** Sound levels are measured in windows of this length. */
export const LEVEL_WINDOW_SECONDS = 0.01;

export function ffprobeJson(path, entries) {
  return JSON.parse(execFileSync("ffprobe", ["-v", "error", ...entries, "-of", "json", path]).toString());
}

export function fileSeconds(path) {
  return Number(ffprobeJson(path, ["-show_entries", "format=duration"]).format.duration);
}

/** Presentation time and duration of each packet of one stream ("v" or "a"). */
export function packetTimes(path, stream) {
  const { packets } = ffprobeJson(path, ["-select_streams", stream, "-show_entries", "packet=pts_time,duration_time"]);
  return packets.map((packet) => ({ pts: Number(packet.pts_time), duration: Number(packet.duration_time) }));
}

/** What ffmpeg's filters report, which it writes to its error stream. */
function ffmpegLog(args) {
  return spawnSync("ffmpeg", ["-v", "info", ...args], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 }).stderr;
}

/** Times at which the picture in a region (an ffmpeg crop filter and comma, or "") changes visibly. */
export function pictureChanges(path, crop) {
  const log = ffmpegLog(["-i", path, "-vf", `${crop}select='gt(scene\\,0.002)',showinfo`, "-an", "-f", "null", "-"]);
  return [...log.matchAll(/pts_time:([0-9.]+)/g)].map((match) => Number(match[1]));
}

/**
 * Times of the decoded frames that show a new picture: the frame's pixels differ from those of
 * the frame before. A frame the recorder repeated, or one stamped on the grid without a new
 * picture behind it, does not count.
 */
export function newPictureTimes(path) {
  const text = execFileSync("ffmpeg", ["-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"], {
    maxBuffer: 64 * 1024 * 1024,
  }).toString();
  // Timestamps count in the stream's time base, which the header gives.
  const [, numerator, denominator] = /^#tb 0: (\d+)\/(\d+)$/m.exec(text).map(Number);
  const times = [];
  let previous = null;
  for (const line of text.split("\n")) {
    if (!line || line.startsWith("#")) continue;
    const [, , pts, , , hash] = line.split(",").map((field) => field.trim());
    if (hash !== previous) times.push((Number(pts) * numerator) / denominator);
    previous = hash;
  }
  return times;
}

/** The RMS level of the mixed-down sound in dBFS, one value per 10 ms window: [start, level]. */
export function soundLevels(path) {
  const log = ffmpegLog([
    "-i", path, "-vn", "-af",
    `aresample=48000,asetnsamples=${48000 * LEVEL_WINDOW_SECONDS},astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level`,
    "-f", "null", "-",
  ]);
  // Digital silence reads "-inf".
  const level = (text) => (text === "-inf" ? Number.NEGATIVE_INFINITY : Number(text));
  return [...log.matchAll(/pts_time:([0-9.]+)[\s\S]*?RMS_level=(-?[0-9.inf]+)/g)].map((match) => [Number(match[1]), level(match[2])]);
}

/** Start of the first window at or after `from` louder than `dBFS`; NaN when none is. */
export function firstSoundAbove(levels, from, dBFS) {
  return levels.find(([time, level]) => time >= from - 1e-6 && level > dBFS)?.[0] ?? Number.NaN;
}

/** Starts of the loud stretches above `dBFS`: the mock microphone's once-a-second beeps. */
export function loudOnsets(levels, dBFS) {
  return levels.filter(([, level], index) => level > dBFS && !(levels[index - 1]?.[1] > dBFS)).map(([time]) => time);
}
