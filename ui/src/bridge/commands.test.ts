import { describe, expect, it } from "vitest";
import { DEFAULT_APP_STATE, type DesktopAppState } from "../shared/app-state";
import { failWith, installFakeShell } from "../testing/fake-shell";
import {
  deletePatientMediaFiles,
  ensurePatientMediaDirectory,
  getOrCreateDeviceUuid,
  loadAppState,
  loadAssetPaths,
  saveAppState,
  savePatientMedia,
  savePatientVideo,
} from "./commands";
import { DEVICE_UUID_STORAGE_KEY, STATE_STORAGE_KEY } from "./local-storage";
import { invokeCommand, isShellAvailable } from "./shell";

const SAMPLE_STATE: DesktopAppState = {
  patients: [{ id: "p1", name: "Ana", notes: "", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" }],
  progress: [],
  activePatientId: "p1",
  settings: { shareAnonymousUsageData: false },
};
const VIDEO_REQUEST = {
  patientId: "p1",
  levelId: 3,
  kind: "composite",
  mimeType: "video/webm;codecs=vp8,opus",
  base64Data: "AAAA",
} as const;

describe("shell detection", () => {
  it("needs an invoke function on the injected object", () => {
    expect(isShellAvailable()).toBe(false);
    window.__PARLIVO_SHELL__ = {};
    expect(isShellAvailable()).toBe(false);
    installFakeShell({});
    expect(isShellAvailable()).toBe(true);
  });

  it("rejects a direct command call when the runtime is missing", async () => {
    await expect(invokeCommand("load_app_state")).rejects.toThrow(/desktop runtime is unavailable/);
  });
});

describe("command wrappers with the shell", () => {
  it.each([
    ["loadAppState", () => loadAppState(), "load_app_state", undefined, SAMPLE_STATE],
    ["saveAppState", () => saveAppState(SAMPLE_STATE), "save_app_state", { state: SAMPLE_STATE }, undefined],
    ["getOrCreateDeviceUuid", () => getOrCreateDeviceUuid(), "get_or_create_device_uuid", undefined, "uuid-1"],
    ["loadAssetPaths", () => loadAssetPaths(), "load_asset_paths", undefined, { scenariosDir: "/s", thumbnailsDir: "/t", patientsDir: "/p" }],
    ["ensurePatientMediaDirectory", () => ensurePatientMediaDirectory("p1"), "ensure_patient_media_directory", { patientId: "p1" }, "/p/p1"],
    ["savePatientVideo", () => savePatientVideo(VIDEO_REQUEST), "save_patient_video", VIDEO_REQUEST, "/p/p1/level-3-composite-1.webm"],
    ["deletePatientMediaFiles", () => deletePatientMediaFiles(["/p/p1/a.webm"]), "delete_patient_media_files", { paths: ["/p/p1/a.webm"] }, undefined],
  ] as const)("%s sends %s and hands the result on unchanged", async (_label, call, command, args, answer) => {
    const shell = installFakeShell({ [command]: () => (answer === undefined ? null : answer) });
    const result = await call();
    expect(shell.calls).toEqual([{ name: command, args }]);
    expect(result).toEqual(answer === undefined ? undefined : answer);
  });

  it.each([
    ["loadAppState", () => loadAppState(), "load_app_state", DEFAULT_APP_STATE],
    ["getOrCreateDeviceUuid", () => getOrCreateDeviceUuid(), "get_or_create_device_uuid", null],
    ["loadAssetPaths", () => loadAssetPaths(), "load_asset_paths", null],
    ["ensurePatientMediaDirectory", () => ensurePatientMediaDirectory("p1"), "ensure_patient_media_directory", null],
    ["savePatientVideo", () => savePatientVideo(VIDEO_REQUEST), "save_patient_video", null],
  ] as const)("%s falls back silently when its command fails", async (_label, call, command, fallback) => {
    installFakeShell({ [command]: failWith("Could not resolve app data directory: no home") });
    await expect(call()).resolves.toEqual(fallback);
  });

  it.each([
    ["saveAppState", () => saveAppState(SAMPLE_STATE), "save_app_state"],
    ["deletePatientMediaFiles", () => deletePatientMediaFiles(["/p/x"]), "delete_patient_media_files"],
  ] as const)("%s lets the command's error through", async (_label, call, command) => {
    installFakeShell({ [command]: failWith("Could not write app state: disk full") });
    await expect(call()).rejects.toBe("Could not write app state: disk full");
  });

  it("deletes only the non-empty paths, in order, and sends nothing when none is left", async () => {
    const shell = installFakeShell({ delete_patient_media_files: () => null });
    await deletePatientMediaFiles([null, "", undefined]);
    expect(shell.calls).toEqual([]);
    await deletePatientMediaFiles(["/p/b.webm", null, "", "/p/a.png", undefined]);
    expect(shell.argsOf("delete_patient_media_files")).toEqual([{ paths: ["/p/b.webm", "/p/a.png"] }]);
  });
});

describe("savePatientMedia", () => {
  const target = { patientId: "p1", levelId: 3, kind: "composite", mimeType: "video/webm;codecs=vp8,opus" } as const;
  const body = new Blob(["video"], { type: target.mimeType });

  it("uploads the blob itself when the shell can, sending no command", async () => {
    const shell = installFakeShell({}, { uploadMedia: () => "/p/p1/level-3-composite-1.webm" });
    expect(await savePatientMedia(target, body)).toBe("/p/p1/level-3-composite-1.webm");
    expect(shell.uploads).toEqual([{ request: target, body }]);
    expect(shell.uploads[0]?.body).toBe(body);
    expect(shell.calls).toEqual([]);
  });

  it("falls back to the Base64 command on a shell without uploads", async () => {
    const shell = installFakeShell({ save_patient_video: () => "/p/p1/level-3-composite-1.webm" });
    expect(await savePatientMedia(target, body)).toBe("/p/p1/level-3-composite-1.webm");
    expect(shell.argsOf("save_patient_video")).toEqual([{ ...target, base64Data: "dmlkZW8=" }]);
  });

  it.each([
    ["a refused upload", () => installFakeShell({}, { uploadMedia: () => Promise.reject("Unsupported patient video kind") })],
    ["a failed command", () => installFakeShell({ save_patient_video: failWith("Could not save recording: disk full") })],
  ])("gives null for %s", async (_label, install) => {
    install();
    expect(await savePatientMedia(target, body)).toBeNull();
  });
});

describe("without the shell (local-storage mode)", () => {
  it("starts empty, keeps a saved state and one device identifier across reads", async () => {
    expect(await loadAppState()).toEqual(DEFAULT_APP_STATE);
    expect((await loadAppState()).settings.shareAnonymousUsageData).toBe(true);

    await saveAppState(SAMPLE_STATE);
    expect(await loadAppState()).toEqual(SAMPLE_STATE);

    const first = await getOrCreateDeviceUuid();
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await getOrCreateDeviceUuid()).toBe(first);
    expect(window.localStorage.getItem(DEVICE_UUID_STORAGE_KEY)).toBe(first);
  });

  it("keeps a device identifier that was stored earlier", async () => {
    window.localStorage.setItem(DEVICE_UUID_STORAGE_KEY, "stored-id");
    expect(await getOrCreateDeviceUuid()).toBe("stored-id");
  });

  it("answers the media commands with nothing and deletes nothing", async () => {
    expect(await loadAssetPaths()).toBeNull();
    expect(await ensurePatientMediaDirectory("p1")).toBeNull();
    expect(await savePatientVideo(VIDEO_REQUEST)).toBeNull();
    expect(await savePatientMedia(VIDEO_REQUEST, new Blob(["v"]))).toBeNull();
    await expect(deletePatientMediaFiles(["/p/x"])).resolves.toBeUndefined();
  });

  it.each<[string, string, DesktopAppState]>([
    ["settings without the usage flag", '{"patients":[],"progress":[],"settings":{}}', DEFAULT_APP_STATE],
    [
      "usage data switched off, unknown setting kept",
      '{"patients":[],"progress":[],"activePatientId":"p9","settings":{"shareAnonymousUsageData":false,"zoom":2}}',
      { patients: [], progress: [], activePatientId: "p9", settings: { shareAnonymousUsageData: false, zoom: 2 } as never },
    ],
    ["null members", '{"patients":null,"progress":null,"activePatientId":null,"settings":null}', DEFAULT_APP_STATE],
    ["text that is not JSON", "{not json", DEFAULT_APP_STATE],
    ["JSON null", "null", DEFAULT_APP_STATE],
    ["empty text", "", DEFAULT_APP_STATE],
  ])("reads a stored state with %s", async (_label, stored, expected) => {
    window.localStorage.setItem(STATE_STORAGE_KEY, stored);
    expect(await loadAppState()).toEqual(expected);
  });

  it("lets a storage failure on save reach the caller", async () => {
    const quota = new DOMException("full", "QuotaExceededError");
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw quota;
    };
    try {
      await expect(saveAppState(SAMPLE_STATE)).rejects.toBe(quota);
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});
