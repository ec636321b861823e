import { toMediaUrl } from "../../bridge/media-paths";
import type { DesktopPatient, DesktopPatientProgress } from "../../shared/app-state";

/** The active client's record for the level, if any. */
export function levelProgressFor(
  progress: readonly DesktopPatientProgress[],
  patient: DesktopPatient | null,
  levelId: number,
): DesktopPatientProgress | null {
  if (!patient) return null;
  return progress.find((record) => record.patientId === patient.id && record.levelId === levelId) ?? null;
}

export function storedMediaSrc(path: string | null | undefined): string | null {
  return toMediaUrl(path);
}
