import { ALL_FILTER, type Scenario } from "../../catalog/scenarios";

export type LibraryMode = "todo" | "done";
export type SortOrder = "video" | "title";

export interface ScenarioFilters {
  speaker: string;
  setting: string;
  ageGroup: string;
  difficulty: string;
}

/** How the clinician is looking at the library; kept across clients and modes. */
export interface LibraryView {
  mode: LibraryMode;
  sort: SortOrder;
  search: string;
  filters: ScenarioFilters;
}

export const INITIAL_LIBRARY_VIEW: LibraryView = Object.freeze({
  mode: "todo",
  sort: "video",
  search: "",
  filters: Object.freeze({ speaker: ALL_FILTER, setting: ALL_FILTER, ageGroup: ALL_FILTER, difficulty: ALL_FILTER }),
});

/** Joined so that a search may span two neighbouring fields, and finds notes that are never shown. */
function searchableText(scenario: Scenario): string {
  return [scenario.title, scenario.prompt, scenario.setting, scenario.speakerType, scenario.notes].join(" ").toLowerCase();
}

function passesFilters(scenario: Scenario, filters: ScenarioFilters): boolean {
  const checks: ReadonlyArray<[string, string]> = [
    [filters.speaker, scenario.speakerType],
    [filters.setting, scenario.setting],
    [filters.ageGroup, scenario.ageGroup],
    [filters.difficulty, String(scenario.difficulty)],
  ];
  return checks.every(([wanted, actual]) => wanted === ALL_FILTER || wanted === actual);
}

/** The cards of the library, in the order they are shown. */
export function shownScenarios(
  scenarios: readonly Scenario[],
  doneLevelIds: ReadonlySet<number>,
  view: LibraryView,
): Scenario[] {
  const search = view.search.trim().toLowerCase();
  const shown = scenarios.filter(
    (scenario) =>
      doneLevelIds.has(scenario.id) === (view.mode === "done") &&
      (search === "" || searchableText(scenario).includes(search)) &&
      passesFilters(scenario, view.filters),
  );
  // Array sort is stable, so equal titles keep their catalog order.
  return view.sort === "title"
    ? shown.sort((a, b) => a.title.localeCompare(b.title))
    : shown.sort((a, b) => a.id - b.id);
}
