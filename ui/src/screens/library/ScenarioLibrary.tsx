import type { Ref } from "react";
import { toMediaUrl } from "../../bridge/media-paths";
import type { Scenario } from "../../catalog/scenarios";
import { isLevelDone, type DesktopAssetPaths, type DesktopPatientProgress } from "../../shared/app-state";
import { ScenarioCard } from "./ScenarioCard";
import type { LibraryMode } from "./shown-scenarios";

export interface ScenarioLibraryProps {
  mode: LibraryMode;
  shown: readonly Scenario[];
  /** The to-do or done count by mode: search and filters do not change it. */
  ofCount: number;
  /** The active client's first record per level. */
  recordsByLevel: ReadonlyMap<number, DesktopPatientProgress>;
  assetPaths: DesktopAssetPaths | null;
  selectedScenarioId: number | null;
  sectionRef: Ref<HTMLElement>;
  onOpenScenario(scenario: Scenario): void;
  onOpenPlayback(title: string, videoSrc: string): void;
  onRequestVideoDeletion(scenario: Scenario): void;
}

export function ScenarioLibrary(props: ScenarioLibraryProps) {
  const { mode, shown } = props;
  return (
    <section ref={props.sectionRef} className="card">
      <div className="toolbar">
        <div>
          <p className="eyebrow">Scenario library</p>
          <h2>{mode === "todo" ? "To Do videos" : "Done videos"}</h2>
          <p className="muted">
            Showing {shown.length} of {props.ofCount} {mode === "todo" ? "not-done" : "completed"} videos
          </p>
        </div>
      </div>
      <div className="scenario-grid">
        {shown.map((scenario) => {
          const record = props.recordsByLevel.get(scenario.id);
          const completed = record !== undefined && isLevelDone(record);
          const compositeVideoSrc = toMediaUrl(record?.compositePath);
          return (
            <ScenarioCard
              key={scenario.id}
              scenario={scenario}
              completed={completed}
              assetPaths={props.assetPaths}
              selected={scenario.id === props.selectedScenarioId}
              onSelect={() => props.onOpenScenario(scenario)}
              clickableThumbnail={!completed}
              compositeVideoSrc={compositeVideoSrc}
              compositePosterSrc={toMediaUrl(record?.compositePosterPath)}
              {...(compositeVideoSrc
                ? { onPlayComposite: () => props.onOpenPlayback(scenario.title, compositeVideoSrc) }
                : {})}
              {...(completed ? { onDelete: () => props.onRequestVideoDeletion(scenario) } : {})}
            />
          );
        })}
      </div>
    </section>
  );
}
