import { describe, expect, it } from "vitest";
import { SCENARIOS, type Scenario } from "../../catalog/scenarios";
import { INITIAL_LIBRARY_VIEW, shownScenarios, type LibraryView } from "./shown-scenarios";

function scenario(id: number, fields: Partial<Scenario>): Scenario {
  return {
    id,
    title: `Title ${id}`,
    prompt: "",
    setting: "Classroom",
    speakerType: "Adult",
    difficulty: 1,
    ageGroup: "All Ages",
    notes: "",
    scenarioVideoUrl: `level${id}.mp4`,
    thumbnailUrl: `level${id}.png`,
    ...fields,
  };
}

const FIXTURE: readonly Scenario[] = [
  scenario(1, { title: "Ice Cream Order", prompt: "What flavor?", setting: "Restaurant", notes: "Ordering food" }),
  scenario(2, { title: "Zoo Trip", speakerType: "Child Peer", ageGroup: "Young Child", difficulty: 2 }),
  scenario(3, { title: "apple Picking", setting: "Playground", speakerType: "Child Peer", difficulty: 3 }),
  scenario(4, { title: "Bus Stop", setting: "Community - Transit", notes: "Waiting politely" }),
];

function view(changes: Partial<Omit<LibraryView, "filters">> & { filters?: Partial<LibraryView["filters"]> }): LibraryView {
  return {
    ...INITIAL_LIBRARY_VIEW,
    ...changes,
    filters: { ...INITIAL_LIBRARY_VIEW.filters, ...changes.filters },
  };
}

const ids = (scenarios: readonly Scenario[]) => scenarios.map((entry) => entry.id);

describe("shownScenarios", () => {
  it.each([
    ["todo drops done levels", new Set([2]), view({}), [1, 3, 4]],
    ["done keeps only done levels", new Set([4, 2]), view({ mode: "done" }), [2, 4]],
    ["search ignores case and surrounding blanks", new Set<number>(), view({ search: "  ICE cream " }), [1]],
    ["search finds words only in the notes", new Set<number>(), view({ search: "politely" }), [4]],
    ["search spans setting and speaker type", new Set<number>(), view({ search: "playground child" }), [3]],
    ["a blank search keeps everything", new Set<number>(), view({ search: "   " }), [1, 2, 3, 4]],
    ["speaker filter", new Set<number>(), view({ filters: { speaker: "Child Peer" } }), [2, 3]],
    ["setting filter", new Set<number>(), view({ filters: { setting: "Restaurant" } }), [1]],
    ["age group filter", new Set<number>(), view({ filters: { ageGroup: "Young Child" } }), [2]],
    ["difficulty compares decimal text", new Set<number>(), view({ filters: { difficulty: "3" } }), [3]],
    ["filters combine with search and mode", new Set([3]), view({ search: "child", filters: { speaker: "Child Peer" } }), [2]],
    ["title sort is locale-aware, not by code unit", new Set<number>(), view({ sort: "title" }), [3, 4, 1, 2]],
  ])("%s", (_case, done, libraryView, expected) => {
    expect(ids(shownScenarios(FIXTURE, done, libraryView))).toEqual(expected);
  });

  it("orders by video number whatever order the list comes in", () => {
    expect(ids(shownScenarios([...FIXTURE].reverse(), new Set(), view({})))).toEqual([1, 2, 3, 4]);
  });

  it("keeps catalog order between equal titles when sorting by title", () => {
    const sorted = ids(shownScenarios(SCENARIOS, new Set(), view({ sort: "title" })));
    expect(sorted).toHaveLength(100);
    expect(sorted.indexOf(47)).toBe(sorted.indexOf(83) - 1);
    expect(sorted.indexOf(37)).toBe(sorted.indexOf(64) - 1);
  });
});
