import { scenarioThumbnailSrc } from "../../catalog/scenario-media";
import type { Scenario } from "../../catalog/scenarios";
import type { DesktopAssetPaths } from "../../shared/app-state";
import { CompositePreview } from "./CompositePreview";

export interface ScenarioCardProps {
  scenario: Scenario;
  completed: boolean;
  assetPaths: DesktopAssetPaths | null;
  selected: boolean;
  onSelect(): void;
  clickableThumbnail: boolean;
  compositeVideoSrc?: string | null;
  compositePosterSrc?: string | null;
  onPlayComposite?: () => void;
  onDelete?: () => void;
}

export function ScenarioCard(props: ScenarioCardProps) {
  const { scenario, completed, compositeVideoSrc } = props;
  const thumbnailAction = props.onPlayComposite ?? (props.clickableThumbnail ? props.onSelect : undefined);
  return (
    <article className={props.selected ? "scenario-card selected-card" : "scenario-card"}>
      <button
        type="button"
        className={thumbnailAction ? "scenario-thumb scenario-thumb-button" : "scenario-thumb"}
        onClick={thumbnailAction}
      >
        {compositeVideoSrc ? (
          <CompositePreview videoSrc={compositeVideoSrc} posterSrc={props.compositePosterSrc} title={scenario.title} />
        ) : (
          <img
            className="scenario-thumb-image"
            src={scenarioThumbnailSrc(scenario, props.assetPaths)}
            alt={`${scenario.title} thumbnail`}
          />
        )}
      </button>
      <div className="scenario-body">
        <h3>{scenario.title}</h3>
        <p>{scenario.prompt}</p>
        <div className="chip-row">
          <span>{scenario.setting}</span>
          <span>{scenario.speakerType}</span>
          <span>Difficulty {scenario.difficulty}</span>
        </div>
      </div>
      <div className="scenario-card-actions">
        <button
          type="button"
          className={completed ? "scenario-card-button" : "scenario-card-button secondary-button"}
          onClick={props.onSelect}
        >
          {completed ? "Edit" : "Open"}
        </button>
        {completed && props.onDelete && (
          <button type="button" className="scenario-delete-link" onClick={props.onDelete}>
            Delete
          </button>
        )}
      </div>
    </article>
  );
}
