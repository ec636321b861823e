// Composition and save figures on the real app: a take through the level detail, then the native
// composition's timing, the command round trips meanwhile, the combined video's frame rate, sync
// and memory; and a 60 s video's save from the page.
// Prints Markdown rows. Run by bench/recording.sh under Xvfb with an optimised build that lets
// WebDriver drive it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { processTree, startApp } from "../../tests/e2e/app-session.mjs";
import { fileSeconds, newPictureTimes, packetTimes, pictureChanges, soundLevels } from "../../tests/e2e/media-measures.mjs";
import { firstSoundDelays, indexedBeepOffsets } from "./switch-sync.mjs";

const [scenarioVideo, scenarioTitle] = process.argv.slice(2);
const RESPONSE_MS = 5000;
// About the size of a 60 s combined video of a busy 1280 × 720 picture.
const SAVE_BYTES = 60 * 1024 * 1024;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const DETAIL = "//section[contains(@class,'detail-screen-active')]";

const app = await startApp();
const session = app.session;

async function waitFor(xpath, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [found] = await session.command("POST", "/elements", { using: "xpath", value: xpath });
    if (found) return found[ELEMENT];
    if (Date.now() > deadline) throw new Error(`nothing matched ${xpath}`);
    await sleep(20);
  }
}

async function click(xpath) {
  for (let attempt = 1; ; attempt += 1) {
    const id = await waitFor(xpath);
    try {
      await session.execute("arguments[0].scrollIntoView({ block: 'center' });", { [ELEMENT]: id });
      await session.command("POST", `/element/${id}/click`, {});
      return;
    } catch (error) {
      if (attempt >= 20 || !/intercepted|stale/.test(error.message)) throw error;
      await sleep(150);
    }
  }
}

const button = (label, scope = DETAIL) => `${scope}//button[normalize-space()="${label}"]`;
const statusIs = (text, timeoutMs) => waitFor(`${DETAIL}//p[normalize-space()="${text}"]`, timeoutMs);
// Where the composer draws the response over the scenario, at 1280 × 720 with a 4:3 camera.
const INSET_CROP = "crop=384:288:872:408,";

function residentBytes(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (match) total += Number(match[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

function row(name, figure, goal) {
  console.log(`| ${name} | ${figure} | ${goal} |`);
}

/** A row whose measure can find its subject missing: the row then says why, and the run fails. */
function measuredRow(name, goal, measure) {
  try {
    row(name, measure(), goal);
  } catch (error) {
    row(name, `failed: ${error.message}`, goal);
    process.exitCode = 1;
  }
}

try {
  await session.setScriptTimeout(120000);
  const nameField = await waitFor("//input[@placeholder='Client name']");
  await session.command("POST", `/element/${nameField}/value`, { text: "Bench Client" });
  await click(button("Create client", ""));
  await click(`//article[contains(@class,'client-list-card')]//button[normalize-space()="Open client"]`);
  await click(`//article[contains(@class,'scenario-card')][.//h3[normalize-space()="${scenarioTitle}"]]//button[normalize-space()="Open"]`);

  await click(button("Ready to record"));
  await waitFor(`${DETAIL}//h3[normalize-space()="Live camera preview"]`);
  await click(button("Start recording"));
  await waitFor(button("Stop recording"));
  await sleep(RESPONSE_MS);
  await click(button("Stop recording"));
  await waitFor(button("Combine Videos"));
  const responseSeconds = await session.executeAsync(
    `const done = arguments[0];
     const video = document.querySelector(".detail-screen-active video[preload='metadata']");
     const report = () => done(video.duration);
     video.readyState >= 1 ? report() : video.addEventListener("loadedmetadata", report, { once: true });`,
  );
  // The response as recorded, to tell its own sound-to-picture timing from the composer's.
  const responseBase64 = await session.executeAsync(
    `const done = arguments[0];
     const video = document.querySelector(".detail-screen-active video[preload='metadata']");
     fetch(video.src).then((answer) => answer.blob()).then((blob) => {
       const reader = new FileReader();
       reader.onload = () => done(String(reader.result).split(",").pop());
       reader.readAsDataURL(blob);
     });`,
  );
  const scratch = mkdtempSync(join(tmpdir(), "parlivo-bench-"));
  const responseFile = join(scratch, "response.webm");
  writeFileSync(responseFile, Buffer.from(responseBase64, "base64"));
  const scenarioSeconds = fileSeconds(scenarioVideo);

  const appPid = app.appPid();
  const baseline = residentBytes(processTree(appPid));
  let peak = baseline;
  const sampler = setInterval(() => {
    peak = Math.max(peak, residentBytes(processTree(appPid)));
  }, 100);
  // Timed on the page's clock, from the click to the status line saying so, so that the
  // driver's round trips and polling do not count as composition time. Meanwhile the page sends
  // a command every 20 ms and times its answer: the main loop must keep answering.
  const combinedReady = "Combined video ready. Save it into the client's folder when ready.";
  await session.execute(
    `const [readyText] = arguments;
     const timing = (window.__benchComposition = { roundTrips: [] });
     const ask = () => {
       if (timing.ready) return;
       const sent = performance.now();
       window.__PARLIVO_SHELL__.invoke("load_asset_paths").then(() => {
         if (!timing.ready) timing.roundTrips.push(performance.now() - sent);
         setTimeout(ask, 20);
       });
     };
     const combine = [...document.querySelectorAll(".detail-screen-active button")].find((b) => b.textContent.trim() === "Combine Videos");
     combine.addEventListener("click", () => { timing.clicked = performance.now(); setTimeout(ask, 0); }, { capture: true, once: true });
     const observer = new MutationObserver(() => {
       if (![...document.querySelectorAll(".detail-screen-active p")].some((p) => p.textContent.trim() === readyText)) return;
       timing.ready = performance.now();
       observer.disconnect();
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
    combinedReady,
  );
  await click(button("Combine Videos"));
  await statusIs(combinedReady, 120000);
  const pageTiming = await session.execute("return window.__benchComposition;");
  const wallSeconds = (pageTiming.ready - pageTiming.clicked) / 1000;
  clearInterval(sampler);

  await click(button("Save Combo"));
  await statusIs("Combined video saved to this client's media folder.", 60000);
  const state = JSON.parse(readFileSync(join(app.appDataDir, "desktop-state.json"), "utf8"));
  const combined = state.progress.find((record) => record.compositePath).compositePath;

  const mediaSeconds = scenarioSeconds + responseSeconds;
  row(
    `native composition in the app, wall time / media duration (click on "Combine Videos" to "Combined video ready" on the page's clock: upload already done, job, events, status line; ${scenarioSeconds.toFixed(2)} s scenario + ${responseSeconds.toFixed(2)} s response, 1280 × 720)`,
    `${(wallSeconds / mediaSeconds).toFixed(3)} (${wallSeconds.toFixed(2)} s)`,
    "≤ 0.3",
  );
  const trips = [...pageTiming.roundTrips].sort((a, b) => a - b);
  row(
    `command round trip during the composition (load_asset_paths from the page every 20 ms, answer on the page's clock; ${trips.length} commands)`,
    `largest ${trips.at(-1).toFixed(1)} ms, median ${trips[Math.floor(trips.length / 2)].toFixed(1)} ms`,
    "≤ 50 ms",
  );
  const video = packetTimes(combined, "v");
  const audio = packetTimes(combined, "a");
  const videoEnd = video.at(-1).pts + video.at(-1).duration;
  const audioEnd = audio.at(-1).pts + audio.at(-1).duration;
  const switchAt = pictureChanges(combined, INSET_CROP).find((time) => time > scenarioSeconds - 0.3);
  if (switchAt === undefined) throw new Error("the inset never appears in the combined video");
  const newPictures = newPictureTimes(combined);
  const inPhase = (times, from, to) => times.filter((time) => time >= from && time < to).length;
  const framesIn = (from, to) => inPhase(video.map((packet) => packet.pts), from, to);
  row(
    "combined video: new pictures per second (frames whose decoded picture differs from the frame before)",
    `${(newPictures.length / videoEnd).toFixed(1)} per s (${newPictures.length} of ${video.length} frames in ${videoEnd.toFixed(2)} s; ` +
      `scenario phase ${inPhase(newPictures, 0, switchAt)} of ${framesIn(0, switchAt)}, ` +
      `response phase ${inPhase(newPictures, switchAt, videoEnd)} of ${framesIn(switchAt, videoEnd)})`,
    "≥ 25 per s",
  );
  row("combined video: file duration − (scenario + response)", `${((fileSeconds(combined) - mediaSeconds) * 1000).toFixed(0)} ms`, "within ± 300 ms");

  // Sync at the phase switch, against the response as recorded: the mock microphone beeps once
  // a second, and the n-th beep after the switch must be the response's n-th beep, where the
  // response's own timing puts it. A sound hole at the switch loses beeps and fails the row.
  // The inset shows the response's first picture all through the scenario phase, so the switch
  // is where it first moves; in the recorded response, likewise its first moving picture.
  const responseStart = pictureChanges(responseFile, "")[0] ?? 0;
  const outputLevels = soundLevels(combined);
  const responseLevels = soundLevels(responseFile);
  measuredRow(
    "audio/video offset at the phase switch: first beep after the switch against the response's first beep, each from its first moving picture",
    "≤ 80 ms",
    () => {
      const beeps = indexedBeepOffsets(outputLevels, switchAt, responseLevels, responseStart, videoEnd - switchAt);
      return `${(beeps.first * 1000).toFixed(0)} ms (largest over the response's ${beeps.count} beeps by index: ${(beeps.largest * 1000).toFixed(0)} ms)`;
    },
  );
  measuredRow("first sound above −50 dBFS after the phase switch, against the same in the recorded response", "≤ response + 80 ms", () => {
    const sound = firstSoundDelays(outputLevels, switchAt, responseLevels, responseStart);
    return `${(sound.output * 1000).toFixed(0)} ms (recorded response: ${(sound.response * 1000).toFixed(0)} ms)`;
  });
  // The tracks' ends: a clock drifting between the phases shows here, but a hole or an offset
  // of whole beeps does not.
  row(
    "audio/video clock gap at the end of the recording (drift only: holes and whole-second offsets show in the beeps by index above and in the native composer's sync fixture)",
    `${((audioEnd - videoEnd) * 1000).toFixed(0)} ms`,
    "≤ 80 ms",
  );
  row("peak resident memory of the app's processes during composition", `${(peak / 1048576).toFixed(0)} MB (${((peak - baseline) / 1048576).toFixed(0)} MB over the ${(baseline / 1048576).toFixed(0)} MB before)`, "—");

  // The save of a 60 s combined video's worth of bytes (random, so nothing on the way can compress
  // them) from a Blob in the page to the file on disk: the controller's path (the raw bytes
  // uploaded to the media server), and for comparison the Base64 command that shells without
  // uploads still get (the web view's data-URL encoder, then the bridge command).
  const patientId = state.patients[0].id;
  const timing = await session.executeAsync(
    `const [bytes, patientId, done] = arguments;
     const data = new Uint8Array(bytes);
     for (let offset = 0; offset < bytes; offset += 65536) crypto.getRandomValues(data.subarray(offset, offset + 65536));
     const blob = new Blob([data], { type: "video/webm;codecs=vp8,opus" });
     const shell = window.__PARLIVO_SHELL__;
     const request = (levelId) => ({ patientId, levelId, kind: "composite", mimeType: blob.type });
     const fail = (error) => done({ error: String(error) });
     let started = performance.now();
     shell.uploadMedia(request(98), blob).then((uploadPath) => {
       const uploadMs = performance.now() - started;
       started = performance.now();
       const reader = new FileReader();
       reader.onload = () => {
         const url = String(reader.result);
         const base64Data = url.slice(url.lastIndexOf(",") + 1);
         const encoded = performance.now();
         shell.invoke("save_patient_video", { ...request(99), base64Data }).then(
           (path) => done({ uploadPath, uploadMs, path, encodeMs: encoded - started, invokeMs: performance.now() - encoded }),
           fail,
         );
       };
       reader.readAsDataURL(blob);
     }, fail);`,
    SAVE_BYTES,
    patientId,
  );
  if (timing.error) throw new Error(timing.error);
  const mebibytes = SAVE_BYTES / 1048576;
  if (statSync(timing.uploadPath).size !== SAVE_BYTES || statSync(timing.path).size !== SAVE_BYTES) {
    throw new Error("a saved file does not hold the whole video");
  }
  row(
    `save of ${mebibytes.toFixed(0)} MiB of random bytes (a 60 s combined video's size) from the page to disk: upload of the raw bytes to the media server, ${timing.uploadMs.toFixed(0)} ms`,
    `${(SAVE_BYTES / 1e6 / (timing.uploadMs / 1000)).toFixed(1)} MB/s`,
    "≥ 100 MB/s",
  );
  const base64Seconds = (timing.encodeMs + timing.invokeMs) / 1000;
  row(
    `the same through the Base64 command (shells without uploads): Base64 ${timing.encodeMs.toFixed(0)} ms + bridge command ${timing.invokeMs.toFixed(0)} ms`,
    `${(SAVE_BYTES / 1e6 / base64Seconds).toFixed(1)} MB/s`,
    "—",
  );
  // PARLIVO_BENCH_KEEP=<folder> keeps the response and the combined video for a closer look.
  if (process.env.PARLIVO_BENCH_KEEP) {
    execFileSync("cp", [responseFile, combined, process.env.PARLIVO_BENCH_KEEP]);
  }
  rmSync(scratch, { recursive: true, force: true });
} finally {
  await app.stop();
}
