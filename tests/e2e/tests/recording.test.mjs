// The road of one combined video in the real app: client, scenario 1, camera, recording,
// combination, save, the files and record it leaves, and their deletion.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { startApp } from "../app-session.mjs";

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const scenarioVideo = join(repo, "public", "assets", "scenarios", "level1.mp4");
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const DETAIL = "//section[contains(@class,'detail-screen-active')]";
const CLIENT = "Ana Test";

let app;
before(async () => {
  app = await startApp();
});
after(() => app.stop());

async function findAll(xpath) {
  return app.session.findAllByXPath(xpath);
}

async function waitFor(xpath, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [found] = await findAll(xpath);
    if (found) return found[ELEMENT];
    if (Date.now() > deadline) {
      const page = await app.session.execute("return document.body.innerText;").catch(() => "");
      throw new Error(`nothing matched ${xpath} within ${timeoutMs} ms; the page reads:\n${page}`);
    }
    await sleep(100);
  }
}

async function waitUntilGone(xpath, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while ((await findAll(xpath)).length > 0) {
    if (Date.now() > deadline) throw new Error(`${xpath} still there after ${timeoutMs} ms`);
    await sleep(100);
  }
}

// Real pointer clicks: the page creates its audio contexts inside the click's user gesture.
// Centred first, so that no sticky bar covers it; a smooth scroll still under way can put another
// element under the pointer, so an intercepted click is tried again shortly.
async function click(xpath, timeoutMs) {
  for (let attempt = 1; ; attempt += 1) {
    const id = await waitFor(xpath, timeoutMs);
    try {
      await app.session.execute("arguments[0].scrollIntoView({ block: 'center' });", { [ELEMENT]: id });
      await app.session.command("POST", `/element/${id}/click`, {});
      return;
    } catch (error) {
      if (attempt >= 20 || !/intercepted|stale/.test(error.message)) throw error;
      await sleep(150);
    }
  }
}

async function type(xpath, text) {
  const id = await waitFor(xpath);
  await app.session.command("POST", `/element/${id}/value`, { text });
}

const button = (label, scope = DETAIL) => `${scope}//button[normalize-space()="${label}"]`;
const statusIs = (text, timeoutMs) => waitFor(`${DETAIL}//p[normalize-space()="${text}"]`, timeoutMs);

function ffprobe(path) {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=format_name,duration:stream=codec_type,codec_name,width,height", "-of", "json", path]);
  return JSON.parse(out.toString());
}

function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function readState() {
  return JSON.parse(readFileSync(join(app.appDataDir, "desktop-state.json"), "utf8"));
}

async function openClient() {
  await type("//input[@placeholder='Client name']", CLIENT);
  await click(button("Create client", ""));
  await click(`//article[contains(@class,'client-list-card')][.//*[normalize-space()="${CLIENT}"]]//button[normalize-space()="Open client"]`);
}

const scenarioCard = (title) => `//article[contains(@class,'scenario-card')][.//h3[normalize-space()="${title}"]]`;

test("a take of scenario 1 becomes a saved combined video, which its dialog deletes again", async () => {
  await openClient();
  await click(`${scenarioCard("Ice Cream Order")}//button[normalize-space()="Open"]`);
  await waitFor(`${DETAIL}//h2[normalize-space()="Video 1: Ice Cream Order"]`);

  await click(button("Ready to record"));
  await statusIs(`Camera is ready for ${CLIENT}. Start recording when the person is in frame.`);
  await waitFor(`${DETAIL}//h3[normalize-space()="Live camera preview"]`);
  await click(button("Start recording"));
  await statusIs(`Recording a local response for ${CLIENT}...`);

  // Leaving the detail keeps the recording running; opening the same scenario shows it again.
  await click(button("Back to video selection"));
  await click(`${scenarioCard("Ice Cream Order")}//button[normalize-space()="Open"]`);
  await waitFor(button("Stop recording"));
  await sleep(1500);
  await click(button("Stop recording"));
  await statusIs("Recorded a local response for Video 1. Save it to this client's folder when ready.");
  const responseSeconds = await app.session.executeAsync(
    `const done = arguments[0];
     const video = document.querySelector(".detail-screen-active video[preload='metadata']");
     const report = () => done(video.duration);
     video.readyState >= 1 ? report() : video.addEventListener("loadedmetadata", report, { once: true });`,
  );
  assert.ok(responseSeconds > 1.5 && responseSeconds < 6, `response lasts ${responseSeconds} s`);

  await click(button("Combine Videos"));
  await statusIs("Generating a combined local video...");
  await waitFor(`${DETAIL}//*[normalize-space()="Building the combined video locally"]`);
  await statusIs("Combined video ready. Save it into the client's folder when ready.", 60000);
  // What the page holds, to compare with what lands on the disk.
  const pageDigests = await app.session.executeAsync(
    `const done = arguments[0];
     const sources = [...document.querySelectorAll(".detail-screen-active video")].map((video) => video.src).filter((src) => src.startsWith("blob:"));
     Promise.all(sources.map((src) => fetch(src).then((answer) => answer.arrayBuffer()).then((bytes) => crypto.subtle.digest("SHA-256", bytes))))
       .then((digests) => done(digests.map((digest) => [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join(""))));`,
  );
  await click(button("Save Combo"));
  await statusIs("Combined video saved to this client's media folder.", 30000);
  // Both files went to the media server as raw bytes, not as Base64 through a command.
  const uploads = await app.session.execute(
    `return performance.getEntriesByType("resource").map((entry) => entry.name).filter((name) => name.includes("/upload?"));`,
  );
  assert.deepEqual(uploads.map((name) => new URL(name).searchParams.get("kind")), ["composite", "composite-poster"]);
  await waitFor("//div[contains(@class,'save-celebration')]");
  await waitFor(button("Watch Video"));
  await waitFor(button("Rerecord Video"));

  const state = readState();
  const patient = state.patients.find((entry) => entry.name === CLIENT);
  const record = state.progress.find((entry) => entry.patientId === patient.id && entry.levelId === 1);
  assert.equal(record.completed, true);
  assert.equal(record.compositeMimeType, "video/webm;codecs=vp8,opus");
  const folder = join(app.appDataDir, "patients", patient.id);
  const files = readdirSync(folder).sort();
  assert.equal(files.length, 2, files.join(", "));
  assert.match(files[0], /^level-1-composite-\d+\.webm$/);
  assert.match(files[1], /^level-1-composite-poster-\d+\.png$/);
  assert.equal(record.compositePath, join(folder, files[0]));
  assert.equal(record.compositePosterPath, join(folder, files[1]));
  assert.ok(pageDigests.includes(createHash("sha256").update(readFileSync(record.compositePath)).digest("hex")), "the saved video is the page's, byte for byte");

  const probe = ffprobe(record.compositePath);
  assert.match(probe.format.format_name, /webm/);
  const video = probe.streams.find((stream) => stream.codec_type === "video");
  const audio = probe.streams.find((stream) => stream.codec_type === "audio");
  assert.deepEqual([video.codec_name, video.width, video.height], ["vp8", 1280, 720]);
  assert.equal(audio.codec_name, "opus");
  const scenarioSeconds = Number(ffprobe(scenarioVideo).format.duration);
  const expected = scenarioSeconds + responseSeconds;
  const actual = Number(probe.format.duration);
  assert.ok(Math.abs(actual - expected) <= 0.3, `combined ${actual} s, scenario + response ${expected} s`);
  assert.deepEqual(pngSize(record.compositePosterPath), [1280, 720]);

  // The Done grid offers the level with Edit and Delete; Delete goes through its dialog.
  await waitUntilGone("//div[contains(@class,'save-celebration')]", 6000);
  await click(button("Back to video selection"));
  await waitFor("//h2[normalize-space()='To Do videos']");
  await click("//button[contains(@class,'done-status')]");
  await waitFor("//h2[normalize-space()='Done videos']");
  const doneCard = scenarioCard("Ice Cream Order");
  await waitFor(`${doneCard}//button[normalize-space()="Edit"]`);
  await click(`${doneCard}//button[normalize-space()="Delete"]`);
  await waitFor(`//div[@role='dialog']//h2[normalize-space()="Delete Ice Cream Order?"] | //div[@role='dialog']//*[normalize-space()="Delete Ice Cream Order?"]`);
  await click("//div[@role='dialog']//button[normalize-space()='Yes, delete video']");
  // The files go first, then the state without the record is stored.
  const recordKept = () => readState().progress.some((entry) => entry.patientId === patient.id && entry.levelId === 1);
  const deadline = Date.now() + 10000;
  while (recordKept() && Date.now() < deadline) await sleep(100);
  assert.equal(recordKept(), false);
  assert.equal(existsSync(record.compositePath), false);
  assert.equal(existsSync(record.compositePosterPath), false);
});

test("a camera that cannot be opened shows the camera failure text and offers Ready to record again", async () => {
  // The mock devices always exist in the test build; take them away for this page.
  const refusal = await app.session.execute(
    `Object.defineProperty(MediaDevices.prototype, "getUserMedia", {
       configurable: true,
       value: () => Promise.reject(new DOMException("no camera", "NotFoundError")),
     });
     return navigator.mediaDevices.getUserMedia({ video: true }).then(() => "granted", (error) => error.name);`,
  );
  assert.equal(refusal, "NotFoundError");
  await click("//button[contains(@class,'todo-status')]");
  await click(`${scenarioCard("Ice Cream Order")}//button[normalize-space()="Open"]`);
  await click(button("Ready to record"));
  await statusIs("Camera access failed on this device. The local recording workflow needs camera permission.");
  await waitFor(button("Ready to record"));
  assert.equal((await findAll(`${DETAIL}//div[contains(@class,'button-row')]//button`)).length, 0);
});
