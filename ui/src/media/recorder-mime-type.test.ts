import { describe, expect, it } from "vitest";
import { pickRecorderMimeType } from "./recorder-mime-type";

describe("pickRecorderMimeType", () => {
  it.each<[string, string[] | null, string | null]>([
    ["no recorder at all", null, null],
    ["everything supported", ["video/webm;codecs=vp8,opus", "video/webm", "video/webm;codecs=vp9,opus"], "video/webm;codecs=vp8,opus"],
    ["plain WebM only", ["video/webm"], "video/webm"],
    ["VP9 only", ["video/webm;codecs=vp9,opus", "video/mp4"], "video/webm;codecs=vp9,opus"],
    ["nothing usable", ["video/mp4"], null],
  ])("%s", (_label, supported, expected) => {
    const isTypeSupported = supported && ((type: string) => supported.includes(type));
    expect(pickRecorderMimeType(isTypeSupported)).toBe(expected);
  });
});
