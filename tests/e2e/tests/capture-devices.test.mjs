// The camera stage in the real app with the mock devices: the chosen camera drives the live
// stream and is chosen again after a restart, even when the web engine hands out new device ids;
// a remembered camera that is gone gives way to the default with a note. With
// PARLIVO_E2E_SCREENSHOTS set, the camera stage, the countdown and a recording are saved there as
// PNGs.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { appDataDirIn, removeHome, startApp } from "../app-session.mjs";
import { button, clientCard } from "../page.mjs";
import { DETAIL, createAndOpenClient, detailButton, openScenario, statusIs } from "../recording-road.mjs";

const CLIENT = "Ana Devices";
const CAMERA_READY = `Camera is ready for ${CLIENT}. Start recording when the person is in frame.`;
const cameraSelect = `${DETAIL}//label[span[normalize-space()='Camera']]/select`;
const screenshots = process.env.PARLIVO_E2E_SCREENSHOTS;

const CAMERA_GONE = "The camera chosen before is not connected, so the default camera is used.";

// The camera list's entries, as ids (the options' values) and labels.
const cameraOptions = (session) =>
  session.execute(`return [...document.evaluate(${JSON.stringify(cameraSelect)}, document, null, 9, null)
    .singleNodeValue.options].map((option) => ({ id: option.value, label: option.textContent }));`);

const liveCamera = (session) =>
  session.execute("return document.querySelector('video.live-preview-video')?.srcObject?.getVideoTracks()[0]?.label ?? null;");

async function screenshot(session, name) {
  if (!screenshots) return;
  mkdirSync(screenshots, { recursive: true });
  const png = await session.command("GET", "/screenshot");
  writeFileSync(join(screenshots, `${name}.png`), Buffer.from(png, "base64"));
}

async function openCamera(page) {
  await openScenario(page, "Ice Cream Order");
  await page.click(detailButton("Ready to record"));
  await statusIs(page, CAMERA_READY);
  await page.find(`${cameraSelect}/option[2]`);
}

test("the chosen camera drives the live stream and is chosen again after a restart that re-keys the device ids", async () => {
  const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-"));
  try {
    let app = await startApp({ home });
    let secondCamera;
    let secondCameraId;
    try {
      await createAndOpenClient(app.page, CLIENT);
      await openCamera(app.page);
      const options = await cameraOptions(app.session);
      const cameras = options.map((option) => option.label);
      assert.ok(cameras.length >= 2, `two mock cameras, found ${JSON.stringify(cameras)}`);
      assert.equal(await liveCamera(app.session), cameras[0]);
      secondCamera = cameras[1];
      secondCameraId = options[1].id;
      await screenshot(app.session, "camera-ready");

      await app.page.click(`${cameraSelect}/option[2]`);
      await app.page.waitFor(async () => (await liveCamera(app.session)) === secondCamera, `the live stream from ${secondCamera}`);

      await app.page.click(`${DETAIL}//label[normalize-space()='Count down 3-2-1 before recording']/input`);
      await app.page.click(detailButton("Start recording"));
      await app.page.find(`${DETAIL}//div[contains(@class,'countdown')]`);
      await screenshot(app.session, "countdown");
      await statusIs(app.page, `Recording a local response for ${CLIENT}...`, 15000);
      await sleep(2500);
      await screenshot(app.session, "recording");
      await app.page.click(detailButton("Stop recording"));
    } finally {
      await app.stop();
    }

    // The web engine derives device ids from a salt it keeps in the site data, and now and then
    // makes a new one at start-up; without it every id changes, as then.
    rmSync(join(appDataDirIn(home), ".webview", "deviceidhashsalts"), { recursive: true, force: true });
    app = await startApp({ home });
    try {
      await app.page.click(button("Open client", clientCard(CLIENT)));
      await openCamera(app.page);
      const cameras = await cameraOptions(app.session);
      assert.ok(!cameras.some((option) => option.id === secondCameraId), `new device ids, found ${JSON.stringify(cameras)}`);
      await app.page.waitFor(async () => (await liveCamera(app.session)) === secondCamera, `the live stream from ${secondCamera}`);
      const shown = await app.session.execute(`const select = document.evaluate(${JSON.stringify(cameraSelect)}, document, null, 9, null).singleNodeValue;
        return select.options[select.selectedIndex].textContent;`);
      assert.equal(shown, secondCamera);
      assert.equal(await app.session.execute("return document.querySelectorAll('.device-note').length;"), 0);
    } finally {
      await app.stop();
    }
  } finally {
    await removeHome(home);
  }
});

test("a remembered camera that is gone gives way to the default camera, with a note", async () => {
  const app = await startApp();
  try {
    await app.session.execute(`localStorage.setItem("plv-recording-preferences", JSON.stringify({ cameraId: "a-camera-unplugged-since", microphoneId: null, countdown: false }));`);
    await createAndOpenClient(app.page, CLIENT);
    await openCamera(app.page);
    await app.page.find(`${DETAIL}//p[normalize-space()="${CAMERA_GONE}"]`);
    assert.match(await liveCamera(app.session), /\S/);
  } finally {
    await app.stop();
  }
});
