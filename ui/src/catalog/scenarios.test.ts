import { describe, expect, it } from "vitest";
import {
  AGE_GROUP_OPTIONS,
  ALL_FILTER,
  DIFFICULTY_OPTIONS,
  SCENARIOS,
  SETTING_OPTIONS,
  SPEAKER_TYPE_OPTIONS,
  type Scenario,
} from "./scenarios";

function countBy(field: keyof Scenario): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const scenario of SCENARIOS) {
    const key = String(scenario[field]);
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

describe("scenario catalog", () => {
  it("holds ids 1 to 100 in order, with file names made from the id", () => {
    expect(SCENARIOS.map((scenario) => scenario.id)).toEqual(Array.from({ length: 100 }, (_, index) => index + 1));
    expect(SCENARIOS[0]).toMatchObject({ scenarioVideoUrl: "level1.mp4", thumbnailUrl: "level1.png", title: "Ice Cream Order" });
    expect(SCENARIOS[99]).toMatchObject({ scenarioVideoUrl: "level100.mp4", thumbnailUrl: "level100.png" });
  });

  it("counts every speaker type, setting, age group and difficulty as published", () => {
    expect(countBy("speakerType")).toEqual({ Adult: 63, "Child Peer": 34, "Teen Peer": 3 });
    expect(countBy("setting")).toEqual({
      Restaurant: 6,
      "Community Events": 8,
      Classroom: 26,
      Playground: 15,
      "Community - Library": 2,
      Medical: 3,
      "Community - General": 23,
      "Sports & Activities": 11,
      "Community - Transit": 1,
      "Store & Errands": 5,
    });
    expect(countBy("ageGroup")).toEqual({ "All Ages": 30, "Young Child": 62, Child: 6, Teen: 2 });
    expect(countBy("difficulty")).toEqual({ 1: 72, 2: 26, 3: 2 });
  });

  it("builds the filter options in order of first appearance, behind All", () => {
    expect(SPEAKER_TYPE_OPTIONS).toEqual([ALL_FILTER, "Adult", "Child Peer", "Teen Peer"]);
    expect(SETTING_OPTIONS).toEqual([
      ALL_FILTER,
      "Restaurant",
      "Community Events",
      "Classroom",
      "Playground",
      "Community - Library",
      "Medical",
      "Community - General",
      "Sports & Activities",
      "Community - Transit",
      "Store & Errands",
    ]);
    expect(AGE_GROUP_OPTIONS).toEqual([ALL_FILTER, "All Ages", "Young Child", "Child", "Teen"]);
    expect(DIFFICULTY_OPTIONS).toEqual(["All", "1", "2", "3"]);
  });

  it("keeps the two repeated titles with their shared prompts", () => {
    const byId = (id: number) => SCENARIOS.find((scenario) => scenario.id === id)!;
    expect([byId(37).title, byId(64).title, byId(64).prompt]).toEqual(["What's Your Name", "What's Your Name", "Whats your name?"]);
    expect([byId(47).title, byId(83).title, byId(83).prompt]).toEqual(["Are You Okay", "Are You Okay", "Are you doing okay?"]);
  });
});
