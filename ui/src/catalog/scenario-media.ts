import { joinMediaPath, toMediaUrl } from "../bridge/media-paths";
import type { DesktopAssetPaths } from "../shared/app-state";
import { FALLBACK_SCENARIO_DIR, type Scenario } from "./scenarios";

/**
 * Where a scenario's bundled media load from. With resolved folders the shell serves them;
 * without (a plain browser) they are the page's own files.
 */

/** The scenario video for its player; without resolved folders, the bundled path as it is. */
export function scenarioVideoSrc(scenario: Scenario, assetPaths: DesktopAssetPaths | null): string {
  if (!assetPaths) return `${FALLBACK_SCENARIO_DIR}/${scenario.scenarioVideoUrl}`;
  return toMediaUrl(joinMediaPath(assetPaths.scenariosDir, scenario.scenarioVideoUrl)) ?? "";
}

/** The scenario video for the page's composer, which needs a loadable URL even without resolved folders. */
export function composerScenarioUrl(scenario: Scenario, assetPaths: DesktopAssetPaths | null): string {
  if (assetPaths) return scenarioVideoSrc(scenario, assetPaths);
  return toMediaUrl(`${FALLBACK_SCENARIO_DIR}/${scenario.scenarioVideoUrl}`) ?? "";
}

/** The library card's picture; without resolved folders, relative to the page. */
export function scenarioThumbnailSrc(scenario: Scenario, assetPaths: DesktopAssetPaths | null): string {
  if (!assetPaths) return scenario.thumbnailUrl;
  return toMediaUrl(joinMediaPath(assetPaths.thumbnailsDir, scenario.thumbnailUrl)) ?? scenario.thumbnailUrl;
}
