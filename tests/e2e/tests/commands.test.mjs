import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { invoke, startApp } from "../app-session.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(() => app.stop());

const state = {
  patients: [
    {
      id: "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c",
      name: "Ada",
      age: null,
      notes: "",
      createdAt: "2026-01-01T00:00:00.000Z",
      updatedAt: "2026-01-01T00:00:00.000Z",
    },
  ],
  progress: [],
  activePatientId: null,
  settings: { shareAnonymousUsageData: false },
};

test("each of the seven commands answers through the bridge", async (t) => {
  const { session, appDataDir } = app;

  await t.test("load_app_state answers the default state on a fresh home", async () => {
    const reply = await invoke(session, "load_app_state");
    assert.equal(reply.ok, true, reply.error);
    assert.deepEqual(reply.value.patients, []);
    assert.equal(reply.value.activePatientId, null);
  });

  await t.test("save_app_state writes the state file and answers null", async () => {
    const saved = await invoke(session, "save_app_state", { state });
    assert.deepEqual(saved, { ok: true, value: null });
    assert.ok(existsSync(join(appDataDir, "desktop-state.json")));
    const loaded = await invoke(session, "load_app_state");
    assert.equal(loaded.value.patients[0].name, "Ada");
  });

  await t.test("get_or_create_device_uuid answers the same UUID twice", async () => {
    const first = await invoke(session, "get_or_create_device_uuid");
    assert.match(first.value, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(await invoke(session, "get_or_create_device_uuid"), first);
  });

  await t.test("load_asset_paths finds the sample media beside the executable", async () => {
    const reply = await invoke(session, "load_asset_paths");
    assert.equal(reply.ok, true, reply.error);
    assert.match(reply.value.scenariosDir, /public\/assets\/scenarios$/);
    assert.match(reply.value.thumbnailsDir, /public\/assets\/scenario-thumbs$/);
    assert.equal(reply.value.patientsDir, join(appDataDir, "patients"));
  });

  await t.test("ensure_patient_media_directory creates the client's folder", async () => {
    const reply = await invoke(session, "ensure_patient_media_directory", { patientId: state.patients[0].id });
    assert.equal(reply.value, join(appDataDir, "patients", state.patients[0].id));
    assert.ok(existsSync(reply.value));
  });

  await t.test("save_patient_video writes the decoded file; a bad kind is the plain error text", async () => {
    const request = { patientId: state.patients[0].id, levelId: 3, kind: "composite", mimeType: "video/webm", base64Data: "GkXfow==" };
    const saved = await invoke(session, "save_patient_video", request);
    assert.equal(saved.ok, true, saved.error);
    assert.match(saved.value, /level-3-composite-\d+\.webm$/);
    assert.deepEqual([...readFileSync(saved.value)], [0x1a, 0x45, 0xdf, 0xa3]);

    const refused = await invoke(session, "save_patient_video", { ...request, kind: "bogus" });
    assert.deepEqual(refused, { ok: false, error: "Unsupported patient video kind", errorType: "string" });

    const badLevel = await invoke(session, "save_patient_video", { ...request, levelId: 3.5 });
    assert.equal(badLevel.ok, false);
    assert.equal(badLevel.errorType, "string");
    assert.match(badLevel.error, /levelId/);
  });

  await t.test("delete_patient_media_files removes saved files and answers null", async () => {
    const saved = await invoke(session, "save_patient_video", {
      patientId: state.patients[0].id, levelId: 4, kind: "composite-poster", mimeType: "image/png", base64Data: "iVBORw==",
    });
    assert.deepEqual(await invoke(session, "delete_patient_media_files", { paths: [saved.value] }), { ok: true, value: null });
    assert.equal(existsSync(saved.value), false);
  });
});

test("a name that is not one of the seven is rejected with a text naming it", async () => {
  for (const name of ["LOAD_APP_STATE", "plugin:window|close"]) {
    const reply = await invoke(app.session, name);
    assert.equal(reply.ok, false);
    assert.equal(reply.errorType, "string");
    assert.ok(reply.error.includes(name), reply.error);
  }
});
