import { joinMediaPath, toMediaUrl } from "../../bridge/media-paths";
import { FALLBACK_SCENARIO_DIR, type Scenario } from "../../catalog/scenarios";
import type { DesktopAssetPaths, DesktopPatient, DesktopPatientProgress } from "../../shared/app-state";

/** The active client's record for the level, if any. */
export function levelProgressFor(
  progress: readonly DesktopPatientProgress[],
  patient: DesktopPatient | null,
  levelId: number,
): DesktopPatientProgress | null {
  if (!patient) return null;
  return progress.find((record) => record.patientId === patient.id && record.levelId === levelId) ?? null;
}

/** The scenario video for its player; without resolved folders, the bundled path as it is. */
export function scenarioVideoSrc(scenario: Scenario, assetPaths: DesktopAssetPaths | null): string {
  if (!assetPaths) return `${FALLBACK_SCENARIO_DIR}/${scenario.scenarioVideoUrl}`;
  return toMediaUrl(joinMediaPath(assetPaths.scenariosDir, scenario.scenarioVideoUrl)) ?? "";
}

/** The scenario video for the composer, which needs a loadable URL even without resolved folders. */
export function composerScenarioUrl(scenario: Scenario, assetPaths: DesktopAssetPaths | null): string {
  if (assetPaths) return scenarioVideoSrc(scenario, assetPaths);
  return toMediaUrl(`${FALLBACK_SCENARIO_DIR}/${scenario.scenarioVideoUrl}`) ?? "";
}

export function storedMediaSrc(path: string | null | undefined): string | null {
  return toMediaUrl(path);
}
