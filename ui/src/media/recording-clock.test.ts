import { describe, expect, it } from "vitest";
import { SampleClock, dueFrameSlot, isKeyFrameDue, slotTimestampUs } from "./recording-clock";

describe("the 30 fps frame grid", () => {
  it.each<[string, number, number | null, number | null]>([
    ["the first frame takes slot 0", 5_000, null, 0],
    ["a second frame within the same slot waits", 30_000, 0, null],
    ["the next slot is due once its time has come", 33_334, 0, 1],
    ["a late frame skips the missed slots instead of bursting", 250_000, 1, 7],
    ["a frame in a slot already taken waits", 240_000, 7, null],
  ])("%s", (_label, elapsedUs, lastSlot, expected) => {
    expect(dueFrameSlot(elapsedUs, lastSlot)).toBe(expected);
  });

  it("stamps slots in whole microseconds on the 30 fps grid", () => {
    expect([0, 1, 2, 30].map(slotTimestampUs)).toEqual([0, 33_333, 66_667, 1_000_000]);
  });

  it.each<[number, number | null, boolean]>([
    [0, null, true],
    [1_966_667, 0, false],
    [2_000_000, 0, true],
    [2_033_333, 0, true],
  ])("a frame at %s µs after a key frame at %s µs is a key frame: %s", (timestamp, lastKey, expected) => {
    expect(isKeyFrameDue(timestamp, lastKey)).toBe(expected);
  });
});

describe("SampleClock", () => {
  it("stamps packets back to back by their sample counts, whatever times the encoder gave them", () => {
    const clock = new SampleClock(48_000);
    const stamps = [20_000, 20_000, 10_000, 20_000].map((duration) => clock.next(duration));
    expect(stamps.map((stamp) => stamp.timestamp)).toEqual([0, 0.02, 0.04, 0.05]);
    expect(stamps.map((stamp) => stamp.duration)).toEqual([0.02, 0.02, 0.01, 0.02]);
  });
});
