import { isLevelDone, type DesktopPatientProgress } from "../../shared/app-state";

function recordsOf(progress: readonly DesktopPatientProgress[], patientId: string | null): DesktopPatientProgress[] {
  return patientId === null ? [] : progress.filter((record) => record.patientId === patientId);
}

/** "3 completed · 3/14/2026": done records, then the date of the latest practice if any. */
export function clientProgressLine(progress: readonly DesktopPatientProgress[], patientId: string): string {
  const records = recordsOf(progress, patientId);
  const completed = `${records.filter(isLevelDone).length} completed`;
  // ISO timestamps in UTC sort chronologically as plain text.
  const latest = records
    .map((record) => record.lastPracticedAt)
    .filter((time): time is string => typeof time === "string" && time !== "")
    .reduce<string | null>((max, time) => (max === null || time > max ? time : max), null);
  return latest === null ? completed : `${completed} · ${new Date(latest).toLocaleDateString()}`;
}

/** The levels the client has done. */
export function doneLevelIds(progress: readonly DesktopPatientProgress[], patientId: string | null): Set<number> {
  return new Set(recordsOf(progress, patientId).filter(isLevelDone).map((record) => record.levelId));
}

/** The client's first record for each level: the one the library shows. */
export function firstRecordByLevel(
  progress: readonly DesktopPatientProgress[],
  patientId: string | null,
): Map<number, DesktopPatientProgress> {
  const byLevel = new Map<number, DesktopPatientProgress>();
  for (const record of recordsOf(progress, patientId)) {
    if (!byLevel.has(record.levelId)) byLevel.set(record.levelId, record);
  }
  return byLevel;
}
