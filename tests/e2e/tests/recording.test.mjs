// The road of one combined video in the real app: client, scenario 1, camera, recording, the
// native combination with its progress, save, the files and record it leaves, and their deletion.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { startApp } from "../app-session.mjs";
import { notPrivate } from "../file-modes.mjs";
import { firstSoundAbove, soundLevels } from "../media-measures.mjs";
import { DIALOG, button, scenarioCard } from "../page.mjs";
import { COMBINED_READY, DETAIL, SAVED, createAndOpenClient, detailButton, openScenario, statusIs } from "../recording-road.mjs";

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const scenarioVideo = join(repo, "public", "assets", "scenarios", "level1.mp4");
const CLIENT = "Ana Test";

let app;
let page;
before(async () => {
  app = await startApp();
  page = app.page;
});
after(() => app.stop());


function ffprobe(path) {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=format_name,duration:stream=codec_type,codec_name,width,height", "-of", "json", path]);
  return JSON.parse(out.toString());
}

function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const workingFiles = () => {
  const folder = join(app.appDataDir, ".working");
  return existsSync(folder) ? readdirSync(folder).sort() : [];
};

function readState() {
  return JSON.parse(readFileSync(join(app.appDataDir, "desktop-state.json"), "utf8"));
}

test("a take of scenario 1 becomes a saved combined video, which its dialog deletes again", async () => {
  await createAndOpenClient(page, CLIENT);
  await openScenario(page, "Ice Cream Order");
  await page.find(`${DETAIL}//h2[normalize-space()="Video 1: Ice Cream Order"]`);

  await page.click(detailButton("Ready to record"));
  await statusIs(page, `Camera is ready for ${CLIENT}. Start recording when the person is in frame.`);
  await page.find(`${DETAIL}//h3[normalize-space()="Live camera preview"]`);
  await page.click(detailButton("Start recording"));
  await statusIs(page, `Recording a local response for ${CLIENT}...`);

  // Leaving the detail keeps the recording running; opening the same scenario shows it again.
  await page.click(detailButton("Back to video selection"));
  await openScenario(page, "Ice Cream Order");
  await page.find(detailButton("Stop recording"));
  await sleep(1500);
  await page.click(detailButton("Stop recording"));
  await statusIs(page, "Recorded a local response for Video 1. Save it to this client's folder when ready.");
  const responseSeconds = await app.session.executeAsync(
    `const done = arguments[0];
     const video = document.querySelector(".detail-screen-active video[preload='metadata']");
     const report = () => done(video.duration);
     video.readyState >= 1 ? report() : video.addEventListener("loadedmetadata", report, { once: true });`,
  );
  assert.ok(responseSeconds > 1.5 && responseSeconds < 6, `response lasts ${responseSeconds} s`);

  // The response went to the shell as raw bytes, into its working folder.
  const uploads = () =>
    app.session.execute(`return performance.getEntriesByType("resource").map((entry) => entry.name).filter((name) => name.includes("/upload?"));`);
  await page.waitFor(async () => (await uploads()).length === 1, "the response's upload");
  assert.equal(new URL((await uploads())[0]).search, "?working=response");
  assert.deepEqual(workingFiles().map((name) => name.replace(/-[0-9a-f-]{36}\./, "-*.")), ["response-*.webm"]);

  // Every value the progress bar shows while the shell composes.
  await app.session.execute(
    `const seen = (window.__progressSeen = []);
     new MutationObserver(() => {
       const bar = document.querySelector('.detail-screen-active .processing-card [role="progressbar"]');
       if (bar) seen.push(Number(bar.getAttribute("aria-valuenow")));
     }).observe(document.body, { subtree: true, childList: true, attributes: true });`,
  );
  await page.click(detailButton("Combine Videos"));
  await statusIs(page, "Generating a combined local video...");
  await page.find(`${DETAIL}//*[normalize-space()="Building the combined video locally"]`);
  await statusIs(page, COMBINED_READY, 60000);
  const progressSeen = await app.session.execute("return window.__progressSeen;");
  assert.ok(progressSeen.some((value) => value > 0 && value < 100), `progress seen: ${progressSeen.join(", ")}`);
  // The preview plays the shell's file through the media server; its bytes, to compare with the disk.
  const preview = await app.session.executeAsync(
    `const done = arguments[0];
     const src = document.querySelector(".detail-screen-active video.preview-video").src;
     fetch(src).then((answer) => answer.arrayBuffer()).then((bytes) => crypto.subtle.digest("SHA-256", bytes))
       .then((digest) => done({ src, digest: [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("") }));`,
  );
  assert.ok(preview.src.startsWith("http://127.0.0.1:") && preview.src.includes(encodeURIComponent("/.working/combined-")), preview.src);
  await page.click(detailButton("Save Combo"));
  await statusIs(page, SAVED, 30000);
  // Saving moved the shell's files: nothing more was uploaded, and only the response stays behind.
  assert.equal((await uploads()).length, 1);
  assert.deepEqual(workingFiles().map((name) => name.replace(/-[0-9a-f-]{36}\./, "-*.")), ["response-*.webm"]);
  await page.find("//div[contains(@class,'save-celebration')]");
  await page.find(detailButton("Watch Video"));
  await page.find(detailButton("Rerecord Video"));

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
  assert.equal(createHash("sha256").update(readFileSync(record.compositePath)).digest("hex"), preview.digest, "the saved video is the one previewed, byte for byte");
  assert.deepEqual(notPrivate(app.appDataDir), [], "everything the road wrote is the user's alone");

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

  // The answer is heard from the switch on: the scenario's sound has died away before it, and the
  // mock microphone's hum sounds within 50 ms after it.
  const switchAt = Math.round(scenarioSeconds * 30) / 30;
  const levels = soundLevels(record.compositePath);
  const quietBefore = levels.filter(([time]) => time >= switchAt - 0.3 && time < switchAt - 0.05);
  assert.ok(quietBefore.length > 0 && quietBefore.every(([, level]) => level < -50), `before the switch: ${JSON.stringify(quietBefore)}`);
  const heardAfter = firstSoundAbove(levels, switchAt, -50) - switchAt;
  assert.ok(heardAfter <= 0.05, `the answer is first heard ${(heardAfter * 1000).toFixed(0)} ms after the switch`);

  // Leaving the level ends the take: the response goes from the working folder too.
  await page.click(detailButton("Rerecord Video"));
  await page.waitFor(() => workingFiles().length === 0, "an empty working folder");

  // The Done grid offers the level with Edit and Delete; Delete goes through its dialog.
  await page.waitUntilGone("//div[contains(@class,'save-celebration')]", 6000);
  await page.click(detailButton("Back to video selection"));
  await page.find("//h2[normalize-space()='To Do videos']");
  await page.click("//button[contains(@class,'done-status')]");
  await page.find("//h2[normalize-space()='Done videos']");
  const doneCard = scenarioCard("Ice Cream Order");
  await page.find(button("Edit", doneCard));
  await page.click(button("Delete", doneCard));
  await page.find(`${DIALOG}//h2[normalize-space()="Delete Ice Cream Order?"] | ${DIALOG}//*[normalize-space()="Delete Ice Cream Order?"]`);
  await page.click(button("Yes, delete video", DIALOG));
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
  await page.click("//button[contains(@class,'todo-status')]");
  await openScenario(page, "Ice Cream Order");
  await page.click(detailButton("Ready to record"));
  await statusIs(page, "Camera access failed on this device. The local recording workflow needs camera permission.");
  await page.find(detailButton("Ready to record"));
  assert.equal((await page.findAll(`${DETAIL}//div[contains(@class,'button-row')]//button`)).length, 0);
});
