import scenarioTable from "./scenario-table.json";

/** One practice scenario: a speaker in an everyday setting says one line to the client. */
export interface Scenario {
  id: number;
  title: string;
  prompt: string;
  setting: string;
  speakerType: string;
  difficulty: number;
  ageGroup: string;
  /** Searched, never displayed. */
  notes: string;
  /** Bare file name inside the resolved scenarios folder. */
  scenarioVideoUrl: string;
  /** Bare file name inside the resolved thumbnails folder. */
  thumbnailUrl: string;
}

/** The filter value that matches every scenario. */
export const ALL_FILTER = "All";

/** Where the level detail looks for scenario videos when no folders were resolved. */
export const FALLBACK_SCENARIO_DIR = "/assets/scenarios";

export const SCENARIOS: readonly Scenario[] = Object.freeze(
  [...scenarioTable]
    .sort((a, b) => a.id - b.id)
    .map((row) =>
      Object.freeze({
        id: row.id,
        title: row.title,
        prompt: row.prompt,
        setting: row.setting,
        speakerType: row.speakerType,
        difficulty: row.difficulty,
        ageGroup: row.ageGroup,
        notes: row.notes,
        scenarioVideoUrl: `level${row.id}.mp4`,
        thumbnailUrl: `level${row.id}.png`,
      }),
    ),
);

/** "All" followed by each value of the field in the order it first appears in the catalog. */
function optionsInCatalogOrder(field: "speakerType" | "setting" | "ageGroup"): readonly string[] {
  return Object.freeze([ALL_FILTER, ...new Set(SCENARIOS.map((scenario) => scenario[field]))]);
}

export const SPEAKER_TYPE_OPTIONS = optionsInCatalogOrder("speakerType");
export const SETTING_OPTIONS = optionsInCatalogOrder("setting");
export const AGE_GROUP_OPTIONS = optionsInCatalogOrder("ageGroup");
/** Difficulties are compared as decimal text against the selected option. */
export const DIFFICULTY_OPTIONS: readonly string[] = Object.freeze([ALL_FILTER, "1", "2", "3"]);
