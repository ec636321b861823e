import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { capturePosterFrame } from "../media/poster-frame";
import type { DesktopAppState, DesktopPatientProgress } from "../shared/app-state";
import type { TakeCombinedVideo } from "../shared/combined-video";
import { deferred } from "../testing/deferred";
import { failWith, installFakeShell, type CommandHandler, type UploadHandler } from "../testing/fake-shell";
import { installWorkspaceShell, TEST_ASSETS, type CommandHandlers } from "../testing/workspace-shell";
import { ClientWorkspaceApp } from "../app/ClientWorkspaceApp";
import { ASSET_LOAD_WARNING, useWorkspaceState } from "./use-workspace-state";
import type { PracticeWorkspaceProps } from "./workspace-props";

vi.mock("../media/poster-frame", () => ({ capturePosterFrame: vi.fn() }));

const T0 = "2026-03-01T09:00:00.000Z";
const T1 = "2026-03-01T09:05:00.000Z";

const ana = { id: "p-ana", name: "Ana", age: "7", notes: "likes trains", createdAt: T0, updatedAt: T0 };
const ben = { id: "p-ben", name: "Ben", notes: "", createdAt: T0, updatedAt: T0 };
const cy = { id: "p-cy", name: "Cy", notes: "", createdAt: T0, updatedAt: T0 };

function progressRecord(patientId: string, levelId: number, paths: Partial<DesktopPatientProgress> = {}): DesktopPatientProgress {
  return {
    patientId,
    levelId,
    completed: true,
    lastPracticedAt: T0,
    recordingPath: null,
    recordingMimeType: null,
    compositePath: null,
    compositeMimeType: null,
    compositePosterPath: null,
    ...paths,
  };
}

const STORED: DesktopAppState = {
  patients: [ana, ben, cy],
  progress: [
    progressRecord("p-ana", 3, { recordingPath: "/data/patients/p-ana/rec-3.webm", compositePath: "/data/patients/p-ana/c-3.webm", compositePosterPath: "/data/patients/p-ana/c-3.png" }),
    progressRecord("p-ben", 3, { compositePath: "/data/patients/p-ben/c-3.webm" }),
    progressRecord("p-ana", 7, { compositePath: "/data/patients/p-ana/c-7.webm" }),
  ],
  activePatientId: "p-ben",
  settings: { shareAnonymousUsageData: false },
};

/** Starts the controller against a fake shell holding `stored`, and waits until it is ready. */
async function startWorkspace(extra: CommandHandlers = {}, stored: DesktopAppState = STORED, shellOptions: { uploadMedia?: UploadHandler } = {}) {
  const { shell, saved } = installWorkspaceShell(stored, extra, shellOptions);
  const hook = renderHook(() => useWorkspaceState());
  await waitFor(() => expect(hook.result.current.ready).toBe(true));
  const props = (): PracticeWorkspaceProps => {
    const view = hook.result.current;
    if (!view.ready) throw new Error("the workspace is not ready");
    return view.props;
  };
  return { shell, saved, props, lastSaved: () => saved.at(-1)! };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T1);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("start-up", () => {
  it("shows the loading screen, sends the three loads together, then shows the workspace", async () => {
    const load = deferred<DesktopAppState>();
    const shell = installFakeShell({
      load_app_state: () => load.promise,
      load_asset_paths: () => TEST_ASSETS,
      get_or_create_device_uuid: () => "device-1",
    });
    const { container } = render(<ClientWorkspaceApp />);
    expect(container.querySelector(".desktop-shell.loading-shell > .content > .card > .eyebrow")?.textContent).toBe("Parlivo Desktop");
    expect(screen.getByRole("heading").textContent).toBe("Loading local workspace…");
    expect(screen.getByText("Opening the on-device client workspace and bundled scenario library.")).toBeTruthy();
    expect(shell.calls.map((call) => call.name).sort()).toEqual(["get_or_create_device_uuid", "load_app_state", "load_asset_paths"]);

    await act(async () => load.resolve(STORED));
    expect(await screen.findAllByText(/^(Ana|Ben|Cy)$/)).toHaveLength(3);
    expect(screen.queryByText("Loading local workspace…")).toBeNull();
  });

  it("takes the stored lists and settings but opens no client, and saves nothing", async () => {
    const { props, saved } = await startWorkspace();
    expect(props()).toMatchObject({
      patients: STORED.patients,
      progress: STORED.progress,
      settings: STORED.settings,
      activePatientId: null,
      deviceUuid: "device-1",
      assetPaths: TEST_ASSETS,
      assetLoadWarning: null,
      interfaceRestarted: false,
      patientMediaPath: null,
    });
    expect(saved).toEqual([]);
  });

  it("falls back to the empty state and warns about missing media when the shell's loads fail", async () => {
    const { props } = await startWorkspace({
      load_app_state: failWith("Could not parse app state: line 1"),
      load_asset_paths: failWith("Could not locate bundled scenarios inside /res"),
      get_or_create_device_uuid: failWith("Could not write device UUID: read-only"),
    });
    expect(props()).toMatchObject({
      patients: [],
      progress: [],
      settings: { shareAnonymousUsageData: true },
      deviceUuid: null,
      assetPaths: null,
      assetLoadWarning: ASSET_LOAD_WARNING,
    });
  });

  it("gives no media warning without the shell", async () => {
    const hook = renderHook(() => useWorkspaceState());
    await waitFor(() => expect(hook.result.current.ready).toBe(true));
    expect(hook.result.current).toMatchObject({ props: { assetPaths: null, assetLoadWarning: null, deviceUuid: expect.any(String) } });
  });
});

describe("client operations", () => {
  it("lists new clients newest first with trimmed texts and one timestamp, without opening them", async () => {
    const { props, saved } = await startWorkspace({}, { ...STORED, patients: [], progress: [] });
    act(() => props().onCreatePatient({ name: "  Dana ", notes: "\tstutter\n" }));
    act(() => props().onCreatePatient({ name: "Eli", notes: "" }));

    const [eli, dana] = props().patients;
    expect(dana).toEqual({ id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: "Dana", notes: "stutter", createdAt: T1, updatedAt: T1 });
    expect(eli!.name).toBe("Eli");
    expect(eli!.id).not.toBe(dana!.id);
    expect(props().activePatientId).toBeNull();
    expect(saved.map((state) => state.patients.length)).toEqual([1, 2]);
    await waitFor(() => expect(saved.at(-1)).toEqual({ patients: [eli, dana], progress: [], activePatientId: null, settings: STORED.settings }));
  });

  it("edits a client in place, keeping its id, creation time and other fields", async () => {
    const { props, lastSaved } = await startWorkspace();
    act(() => props().onUpdatePatient("p-ana", { name: " Ana Maria ", notes: " trains " }));
    expect(props().patients).toEqual([{ ...ana, name: "Ana Maria", notes: "trains", updatedAt: T1 }, ben, cy]);
    expect(lastSaved().patients).toEqual(props().patients);

    act(() => props().onUpdatePatient("nobody", { name: "x", notes: "" }));
    expect(lastSaved().patients).toEqual(props().patients);
  });

  it("opens and closes a client, saving each change and resolving its media folder", async () => {
    const { props, lastSaved } = await startWorkspace();
    act(() => props().onSelectPatient("p-cy"));
    expect(lastSaved()).toEqual({ ...STORED, activePatientId: "p-cy" });
    await waitFor(() => expect(props().patientMediaPath).toBe("/data/patients/p-cy"));

    act(() => props().onSelectPatient(null));
    expect(lastSaved().activePatientId).toBeNull();
    expect(props().patientMediaPath).toBeNull();
  });

  it("drops a media folder that arrives after another client was opened", async () => {
    const slowFolder = deferred<string>();
    const { props } = await startWorkspace({
      ensure_patient_media_directory: (args) => (args!.patientId === "p-ana" ? slowFolder.promise : "/data/patients/p-ben"),
    });
    act(() => props().onSelectPatient("p-ana"));
    act(() => props().onSelectPatient("p-ben"));
    await waitFor(() => expect(props().patientMediaPath).toBe("/data/patients/p-ben"));
    await act(async () => slowFolder.resolve("/data/patients/p-ana"));
    expect(props().patientMediaPath).toBe("/data/patients/p-ben");
  });

  it("keeps a change on screen when its save fails, and reports nothing", async () => {
    const { props } = await startWorkspace({ save_app_state: failWith("Could not write app state: disk full") });
    act(() => props().onUpdateSettings({ shareAnonymousUsageData: true }));
    expect(props().settings).toEqual({ shareAnonymousUsageData: true });
  });
});

describe("deleting", () => {
  it("deletes the active client's records and files, leaves others alone and opens the first remaining client", async () => {
    const { props, shell, lastSaved } = await startWorkspace({ delete_patient_media_files: () => null });
    act(() => props().onSelectPatient("p-ana"));
    await act(() => props().onDeletePatient("p-ana"));
    expect(shell.argsOf("delete_patient_media_files")).toEqual([
      { paths: ["/data/patients/p-ana/rec-3.webm", "/data/patients/p-ana/c-3.webm", "/data/patients/p-ana/c-3.png", "/data/patients/p-ana/c-7.webm"] },
    ]);
    expect(lastSaved()).toEqual({ ...STORED, patients: [ben, cy], progress: [STORED.progress[1]], activePatientId: "p-ben" });
  });

  it("deletes a client without records without touching files, keeping the open client", async () => {
    const { props, lastSaved } = await startWorkspace();
    act(() => props().onSelectPatient("p-ana"));
    await act(() => props().onDeletePatient("p-cy"));
    expect(lastSaved()).toMatchObject({ patients: [ana, ben], activePatientId: "p-ana" });
  });

  it("sends no file deletion for a client without records, and leaves none active after the last", async () => {
    const { props, lastSaved } = await startWorkspace({}, { ...STORED, patients: [cy], progress: [] });
    act(() => props().onSelectPatient("p-cy"));
    await act(() => props().onDeletePatient("p-cy"));
    expect(lastSaved()).toMatchObject({ patients: [], activePatientId: null });
  });

  it("stops when the file deletion fails: the client stays and nothing is saved", async () => {
    const { props, saved } = await startWorkspace({
      delete_patient_media_files: failWith("Refused to delete a file outside the patient media directory."),
    });
    await act(() =>
      expect(props().onDeletePatient("p-ana")).rejects.toBe("Refused to delete a file outside the patient media directory."),
    );
    expect(props().patients).toHaveLength(3);
    expect(saved).toEqual([]);
  });

  it("removes one saved level with its files, and does nothing for a level without a record", async () => {
    const { props, shell, saved } = await startWorkspace({ delete_patient_media_files: () => null });
    await act(() => props().onDeleteScenarioProgress("p-ben", 7));
    expect(saved).toEqual([]);

    await act(() => props().onDeleteScenarioProgress("p-ana", 3));
    expect(shell.argsOf("delete_patient_media_files")).toEqual([
      { paths: ["/data/patients/p-ana/rec-3.webm", "/data/patients/p-ana/c-3.webm", "/data/patients/p-ana/c-3.png"] },
    ]);
    expect(saved.at(-1)!.progress).toEqual([STORED.progress[1], STORED.progress[2]]);
  });
});

describe("saving a combined video", () => {
  const video = new Blob(["video"], { type: "video/webm;codecs=vp8,opus" });
  const poster = new Blob(["png"], { type: "image/png" });
  const pageMade = (videoBlob: Blob, posterBlob: Blob | null): TakeCombinedVideo => ({ madeBy: "page", videoBlob, posterBlob });
  const shellMade: TakeCombinedVideo = {
    madeBy: "shell",
    videoPath: "/data/.working/combined-1.webm",
    posterPath: "/data/.working/combined-poster-1.png",
    mimeType: "video/webm;codecs=vp8,opus",
  };

  /** The new record of a level-12 save for Cy whose two files `savesByKind` placed. */
  const LEVEL_12_SAVED: DesktopPatientProgress = {
    patientId: "p-cy",
    levelId: 12,
    completed: true,
    lastPracticedAt: T1,
    compositePath: "/data/patients/p-cy/level-12-composite",
    compositeMimeType: "video/webm;codecs=vp8,opus",
    compositePosterPath: "/data/patients/p-cy/level-12-composite-poster",
  };

  /** Answers each save with a path made from its kind; `fail` kinds fail instead. */
  const savesByKind =
    (...fail: string[]): CommandHandler =>
    (args) =>
      fail.includes(String(args!.kind))
        ? Promise.reject("Could not save recording: disk full")
        : `/data/patients/${String(args!.patientId)}/level-${String(args!.levelId)}-${String(args!.kind)}`;

  it("saves video then poster, and appends one record for a level without one", async () => {
    const { props, shell, lastSaved } = await startWorkspace({ save_patient_video: savesByKind() });
    await act(() => props().onSaveComposite("p-cy", 12, pageMade(video, poster)));
    expect(shell.argsOf("save_patient_video")).toEqual([
      { patientId: "p-cy", levelId: 12, kind: "composite", mimeType: "video/webm;codecs=vp8,opus", base64Data: "dmlkZW8=" },
      { patientId: "p-cy", levelId: 12, kind: "composite-poster", mimeType: "image/png", base64Data: "cG5n" },
    ]);
    expect(lastSaved().progress).toEqual([...STORED.progress, LEVEL_12_SAVED]);
  });

  it("uploads video then poster as they are when the shell takes uploads", async () => {
    const { props, shell, lastSaved } = await startWorkspace({}, STORED, {
      uploadMedia: (request) => `/data/patients/${request.patientId}/level-${request.levelId}-${request.kind}`,
    });
    await act(() => props().onSaveComposite("p-cy", 12, pageMade(video, poster)));
    expect(shell.uploads.map((upload) => upload.request)).toEqual([
      { patientId: "p-cy", levelId: 12, kind: "composite", mimeType: "video/webm;codecs=vp8,opus" },
      { patientId: "p-cy", levelId: 12, kind: "composite-poster", mimeType: "image/png" },
    ]);
    expect(shell.uploads[0]?.body).toBe(video);
    expect(shell.uploads[1]?.body).toBe(poster);
    expect(shell.argsOf("save_patient_video")).toEqual([]);
    expect(lastSaved().progress.at(-1)).toMatchObject({
      compositePath: "/data/patients/p-cy/level-12-composite",
      compositePosterPath: "/data/patients/p-cy/level-12-composite-poster",
    });
  });

  it("moves the shell's video then poster out of its working folder, and records them the same way", async () => {
    const { props, shell, lastSaved } = await startWorkspace({ save_working_media: savesByKind() });
    await act(() => props().onSaveComposite("p-cy", 12, shellMade));
    expect(shell.argsOf("save_working_media")).toEqual([
      { patientId: "p-cy", levelId: 12, kind: "composite", mimeType: "video/webm;codecs=vp8,opus", workingPath: shellMade.videoPath },
      { patientId: "p-cy", levelId: 12, kind: "composite-poster", mimeType: "image/png", workingPath: shellMade.posterPath },
    ]);
    expect(lastSaved().progress).toEqual([...STORED.progress, LEVEL_12_SAVED]);
  });

  it("keeps the previous poster when the shell cannot move the new one", async () => {
    const { props, lastSaved } = await startWorkspace({ save_working_media: savesByKind("composite-poster") });
    await act(() => props().onSaveComposite("p-ana", 3, shellMade));
    expect(lastSaved().progress[0]).toMatchObject({
      compositePath: "/data/patients/p-ana/level-3-composite",
      compositePosterPath: "/data/patients/p-ana/c-3.png",
    });
  });

  it("updates the existing record in place, keeping its recording", async () => {
    const { props, lastSaved } = await startWorkspace({ save_patient_video: savesByKind() });
    await act(() => props().onSaveComposite("p-ana", 3, pageMade(new Blob(["v"]), poster)));
    expect(lastSaved().progress).toEqual([
      {
        ...STORED.progress[0],
        lastPracticedAt: T1,
        compositePath: "/data/patients/p-ana/level-3-composite",
        compositeMimeType: "video/webm",
        compositePosterPath: "/data/patients/p-ana/level-3-composite-poster",
      },
      STORED.progress[1],
      STORED.progress[2],
    ]);
  });

  it.each<[string, string[], (typeof STORED.progress)[number]["compositePosterPath"], string | null]>([
    ["a failed poster save keeps the previous poster", ["composite-poster"], "/data/patients/p-ana/c-3.png", "/data/patients/p-ana/level-3-composite"],
    ["a failed video save stores a null video path but still marks the level done", ["composite"], "/data/patients/p-ana/level-3-composite-poster", null],
  ])("%s", async (_label, failing, expectedPoster, expectedVideo) => {
    const { props, lastSaved } = await startWorkspace({ save_patient_video: savesByKind(...failing) });
    await act(() => props().onSaveComposite("p-ana", 3, pageMade(video, poster)));
    expect(lastSaved().progress[0]).toMatchObject({
      completed: true,
      lastPracticedAt: T1,
      compositePath: expectedVideo,
      compositePosterPath: expectedPoster,
      recordingPath: "/data/patients/p-ana/rec-3.webm",
    });
  });

  it("takes a poster from the video when none is given", async () => {
    vi.mocked(capturePosterFrame).mockResolvedValue(new Blob(["frame"], { type: "image/png" }));
    const { props, shell } = await startWorkspace({ save_patient_video: savesByKind() });
    await act(() => props().onSaveComposite("p-cy", 5, pageMade(video, null)));
    expect(capturePosterFrame).toHaveBeenCalledWith(video);
    expect(shell.argsOf("save_patient_video")[1]).toMatchObject({ kind: "composite-poster", base64Data: "ZnJhbWU=" });
  });

  it.each<[string, string, number, string | null]>([
    ["a new record has none", "p-cy", 5, null],
    ["an existing record keeps its old one", "p-ana", 3, "/data/patients/p-ana/c-3.png"],
  ])("when no poster can be taken either, %s", async (_label, patientId, levelId, expectedPoster) => {
    vi.mocked(capturePosterFrame).mockRejectedValue(new Error("Could not load the combined video poster frame."));
    const { props, shell, lastSaved } = await startWorkspace({ save_patient_video: savesByKind() });
    await act(() => props().onSaveComposite(patientId, levelId, pageMade(video, null)));
    expect(shell.argsOf("save_patient_video").map((args) => args!.kind)).toEqual(["composite"]);
    const record = lastSaved().progress.find((entry) => entry.patientId === patientId && entry.levelId === levelId);
    expect(record?.compositePosterPath).toBe(expectedPoster);
  });

  it("keeps changes made by other operations while the video was being saved", async () => {
    const videoSaved = deferred<string>();
    const { props, lastSaved } = await startWorkspace({
      save_patient_video: (args) => (args!.kind === "composite" ? videoSaved.promise : "/p/poster.png"),
      delete_patient_media_files: () => null,
    });
    let saving!: Promise<void>;
    act(() => {
      saving = props().onSaveComposite("p-ana", 20, pageMade(video, poster));
    });
    await act(() => props().onDeleteScenarioProgress("p-ana", 7));
    act(() => props().onCreatePatient({ name: "Fay", notes: "" }));
    await act(async () => {
      videoSaved.resolve("/p/video.webm");
      await saving;
    });
    const final = lastSaved();
    expect(final.patients.map((patient) => patient.name)).toEqual(["Fay", "Ana", "Ben", "Cy"]);
    expect(final.progress.map((record) => [record.patientId, record.levelId])).toEqual([
      ["p-ana", 3],
      ["p-ben", 3],
      ["p-ana", 20],
    ]);
  });

  it("reports a failed state save to its caller while keeping the level done on screen", async () => {
    const { props } = await startWorkspace({
      save_patient_video: savesByKind(),
      save_app_state: failWith("Could not write app state: disk full"),
    });
    await act(() => expect(props().onSaveComposite("p-cy", 9, pageMade(video, poster))).rejects.toBe("Could not write app state: disk full"));
    expect(props().progress.at(-1)).toMatchObject({ patientId: "p-cy", levelId: 9, completed: true });
  });

  it("marks the level done with no paths in a plain browser", async () => {
    const hook = renderHook(() => useWorkspaceState());
    await waitFor(() => expect(hook.result.current.ready).toBe(true));
    const view = hook.result.current as Extract<typeof hook.result.current, { ready: true }>;
    await act(() => view.props.onSaveComposite("p-local", 1, pageMade(video, poster)));
    const stored = JSON.parse(window.localStorage.getItem("plv-desktop-state")!) as DesktopAppState;
    expect(stored.progress).toEqual([
      { patientId: "p-local", levelId: 1, completed: true, lastPracticedAt: T1, compositePath: null, compositeMimeType: "video/webm;codecs=vp8,opus", compositePosterPath: null },
    ]);
  });
});
