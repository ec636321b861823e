import { deletePatientMediaFiles, loadAppState } from "../bridge/commands";
import { restoreBackup } from "../bridge/transfers";
import type { DesktopAppState, DesktopPatient, DesktopPatientProgress } from "../shared/app-state";
import type { TakeCombinedVideo } from "../shared/combined-video";
import { storeCombinedVideo } from "./store-combined-video";
import type { PatientDetails, WorkspaceOperations } from "./workspace-props";

/**
 * Where the operations read and write the state. `latest` must reflect every change made so
 * far, including those of other operations that ran while this one awaited the native side.
 */
export interface WorkspaceStore {
  latest(): DesktopAppState;
  persist(next: DesktopAppState): Promise<void>;
  /** Takes `next` as the state without saving it: it is what the native side already holds. */
  replace(next: DesktopAppState): void;
}

const now = (): string => new Date().toISOString();

const isRecordOf =
  (patientId: string, levelId: number) =>
  (record: DesktopPatientProgress): boolean =>
    record.patientId === patientId && record.levelId === levelId;

/** Changes the four cheap operations make are kept on screen even if the save fails. */
const ignoreFailure = (save: Promise<void>): void => {
  save.catch(() => undefined);
};

export function createWorkspaceOperations(store: WorkspaceStore): WorkspaceOperations {
  const persistWith = (change: (state: DesktopAppState) => Partial<DesktopAppState>): Promise<void> => {
    const state = store.latest();
    return store.persist({ ...state, ...change(state) });
  };

  async function saveComposite(patientId: string, levelId: number, combined: TakeCombinedVideo): Promise<void> {
    const { videoType, videoPath, posterPath } = await storeCombinedVideo(patientId, levelId, combined);

    const practicedAt = now();
    const isThisLevel = isRecordOf(patientId, levelId);
    await persistWith(({ progress }) => ({
      progress: progress.some(isThisLevel)
        ? progress.map((record) =>
            isThisLevel(record)
              ? {
                  ...record,
                  completed: true,
                  lastPracticedAt: practicedAt,
                  compositePath: videoPath,
                  compositeMimeType: videoType,
                  compositePosterPath: posterPath ?? record.compositePosterPath ?? null,
                }
              : record,
          )
        : [
            ...progress,
            {
              patientId,
              levelId,
              completed: true,
              lastPracticedAt: practicedAt,
              compositePath: videoPath,
              compositeMimeType: videoType,
              compositePosterPath: posterPath,
            },
          ],
    }));
  }

  return {
    onCreatePatient({ name, notes }: PatientDetails) {
      const createdAt = now();
      const patient: DesktopPatient = {
        id: crypto.randomUUID(),
        name: name.trim(),
        notes: notes.trim(),
        createdAt,
        updatedAt: createdAt,
      };
      ignoreFailure(persistWith(({ patients }) => ({ patients: [patient, ...patients] })));
    },

    onUpdatePatient(patientId, { name, notes }) {
      const updatedAt = now();
      ignoreFailure(
        persistWith(({ patients }) => ({
          patients: patients.map((patient) =>
            patient.id === patientId ? { ...patient, name: name.trim(), notes: notes.trim(), updatedAt } : patient,
          ),
        })),
      );
    },

    onSelectPatient(patientId) {
      ignoreFailure(persistWith(() => ({ activePatientId: patientId })));
    },

    async onDeletePatient(patientId) {
      const records = store.latest().progress.filter((record) => record.patientId === patientId);
      await deletePatientMediaFiles(
        records.flatMap((record) => [record.recordingPath, record.compositePath, record.compositePosterPath]),
      );
      await persistWith(({ patients, progress, activePatientId }) => {
        const remaining = patients.filter((patient) => patient.id !== patientId);
        return {
          patients: remaining,
          progress: progress.filter((record) => record.patientId !== patientId),
          activePatientId: activePatientId === patientId ? (remaining[0]?.id ?? null) : activePatientId,
        };
      });
    },

    async onDeleteScenarioProgress(patientId, levelId) {
      const isThisLevel = isRecordOf(patientId, levelId);
      const record = store.latest().progress.find(isThisLevel);
      if (!record) return;
      await deletePatientMediaFiles([record.recordingPath, record.compositePath, record.compositePosterPath]);
      await persistWith(({ progress }) => ({ progress: progress.filter((entry) => !isThisLevel(entry)) }));
    },

    onSaveComposite: saveComposite,

    onUpdateSettings(settings) {
      ignoreFailure(persistWith(() => ({ settings })));
    },

    async onRestoreBackup(backup, mode, onProgress) {
      const summary = await restoreBackup(backup, mode, onProgress);
      const restored = await loadAppState();
      // The page starts over from the client list, as after a start.
      store.replace({ ...restored, activePatientId: null });
      return summary;
    },
  };
}
