import { describe, expect, it } from "vitest";
import { progressRecord } from "../testing/records";
import { isLevelDone, type DesktopPatientProgress } from "./app-state";

const record = (fields: Partial<DesktopPatientProgress>): DesktopPatientProgress => progressRecord("p", 1, fields);

describe("isLevelDone", () => {
  it.each<[string, Partial<DesktopPatientProgress>, boolean]>([
    ["marked completed", { completed: true }, true],
    ["with a saved recording", { recordingPath: "/m/r.webm" }, true],
    ["with a saved combined video", { compositePath: "/m/c.webm" }, true],
    ["with empty paths only", { recordingPath: "", compositePath: "" }, false],
    ["with only a poster", { compositePosterPath: "/m/c.png" }, false],
    ["with nothing", {}, false],
  ])("a record %s -> %s", (_label, fields, expected) => {
    expect(isLevelDone(record(fields))).toBe(expected);
  });
});
