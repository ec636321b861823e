import { describe, expect, it } from "vitest";
import { progressRecord } from "../../testing/records";
import { clientProgressLine, doneLevelIds, firstRecordByLevel } from "./client-progress";

const record = progressRecord;

const dateOf = (iso: string) => new Date(iso).toLocaleDateString();

describe("clientProgressLine", () => {
  it.each([
    ["no records", [], "0 completed"],
    ["another client's records do not count", [record("b", 1, { completed: true, lastPracticedAt: "2026-01-02T00:00:00.000Z" })], "0 completed"],
    [
      "done by flag, recording or combined video; the latest time wins as text",
      [
        record("a", 1, { completed: true, lastPracticedAt: "2026-03-09T10:00:00.000Z" }),
        record("a", 2, { recordingPath: "/r.webm", lastPracticedAt: "2026-03-14T08:00:00.000Z" }),
        record("a", 3, { compositePath: "/c.webm" }),
        record("a", 4, { lastPracticedAt: "2026-03-11T00:00:00.000Z" }),
        record("a", 5, { recordingPath: "", compositePath: "" }),
      ],
      `3 completed · ${dateOf("2026-03-14T08:00:00.000Z")}`,
    ],
    [
      "the latest practice counts on a level not done",
      [
        record("a", 1, { completed: true, lastPracticedAt: "2026-03-09T10:00:00.000Z" }),
        record("a", 2, { lastPracticedAt: "2026-04-20T10:00:00.000Z" }),
      ],
      `1 completed · ${dateOf("2026-04-20T10:00:00.000Z")}`,
    ],
  ])("%s", (_case, progress, expected) => {
    expect(clientProgressLine(progress, "a")).toBe(expected);
  });
});

describe("per-level views of one client", () => {
  const progress = [
    record("a", 7, { compositePath: "/first.webm" }),
    record("b", 8, { completed: true }),
    record("a", 7, { compositePath: "/second.webm" }),
    record("a", 9),
  ];

  it("collects the done levels of the client only, and none without a client", () => {
    expect([...doneLevelIds(progress, "a")]).toEqual([7]);
    expect(doneLevelIds(progress, null).size).toBe(0);
  });

  it("keeps the first record of each level", () => {
    const byLevel = firstRecordByLevel(progress, "a");
    expect([...byLevel.keys()]).toEqual([7, 9]);
    expect(byLevel.get(7)?.compositePath).toBe("/first.webm");
  });
});
