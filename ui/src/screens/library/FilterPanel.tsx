import { useId } from "react";
import {
  AGE_GROUP_OPTIONS,
  ALL_FILTER,
  DIFFICULTY_OPTIONS,
  SETTING_OPTIONS,
  SPEAKER_TYPE_OPTIONS,
} from "../../catalog/scenarios";
import type { LibraryView, ScenarioFilters, SortOrder } from "./shown-scenarios";

interface Option {
  value: string;
  label: string;
}

const withAllLabel = (values: readonly string[], allLabel: string, label: (value: string) => string = (v) => v) =>
  values.map((value): Option => ({ value, label: value === ALL_FILTER ? allLabel : label(value) }));

const FILTER_FIELDS: ReadonlyArray<{ key: keyof ScenarioFilters; label: string; options: readonly Option[] }> = [
  { key: "speaker", label: "Speaker", options: withAllLabel(SPEAKER_TYPE_OPTIONS, "All speakers") },
  { key: "setting", label: "Setting", options: withAllLabel(SETTING_OPTIONS, "All settings") },
  {
    key: "difficulty",
    label: "Difficulty",
    options: withAllLabel(DIFFICULTY_OPTIONS, "All difficulties", (value) => `Difficulty ${value}`),
  },
  { key: "ageGroup", label: "Age Group", options: withAllLabel(AGE_GROUP_OPTIONS, "All age groups") },
];

const SORT_OPTIONS: ReadonlyArray<{ value: SortOrder; label: string }> = [
  { value: "video", label: "Video number" },
  { value: "title", label: "Title" },
];

export interface FilterPanelProps {
  view: LibraryView;
  onChange(view: LibraryView): void;
}

/** Narrows and orders the library; every change applies at once and nothing is saved. */
export function FilterPanel({ view, onChange }: FilterPanelProps) {
  const idPrefix = useId();
  const fieldId = (name: string) => `${idPrefix}-${name}`;
  return (
    <section className="card filter-panel">
      {FILTER_FIELDS.map(({ key, label, options }) => (
        <div key={key} className="filter-field">
          <label htmlFor={fieldId(key)}>{label}</label>
          <select
            id={fieldId(key)}
            value={view.filters[key]}
            onChange={(event) => onChange({ ...view, filters: { ...view.filters, [key]: event.target.value } })}
          >
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
      ))}
      <div className="filter-field">
        <label htmlFor={fieldId("sort")}>Sort</label>
        <select
          id={fieldId("sort")}
          value={view.sort}
          onChange={(event) => onChange({ ...view, sort: event.target.value as SortOrder })}
        >
          {SORT_OPTIONS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
      <div className="filter-field search-filter">
        <label htmlFor={fieldId("search")}>Search</label>
        <input
          id={fieldId("search")}
          type="text"
          placeholder="Search title, prompt, or setting"
          value={view.search}
          onChange={(event) => onChange({ ...view, search: event.target.value })}
        />
      </div>
    </section>
  );
}
