// Memory from take to take in one window: the recording road on one scenario repeated, with the
// resident memory of the web process and of all the app's processes some seconds after each save.
// Prints Markdown rows with the whole series. Run by bench/take-memory.sh under Xvfb.
import { setTimeout as sleep } from "node:timers/promises";
import { readFileSync } from "node:fs";
import { processTree, startApp, webProcessPids } from "../../tests/e2e/app-session.mjs";
import { combine, createAndOpenClient, detailButton, openScenario, recordResponse, SAVED, statusIs } from "../../tests/e2e/recording-road.mjs";

const [scenarioTitle, takesArgument] = process.argv.slice(2);
const TAKES = Number(takesArgument ?? 30);
const CLIENT = "Memory Client";
const LEVEL_ID = 1;
const RESPONSE_SECONDS = 2;
// As the issue measured: long enough after the save for the page to settle and collect.
const SETTLE_MS = 4500;
const MB = 1048576;

function residentMegabytes(pids) {
  let kilobytes = 0;
  for (const pid of pids) {
    try {
      const match = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (match) kilobytes += Number(match[1]);
    } catch {
      // gone meanwhile
    }
  }
  return (kilobytes * 1024) / MB;
}

/** Mean growth per take after the third, the largest rise over the third, and the verdict. */
function summarise(series) {
  const third = series[2];
  const last = series.at(-1);
  const perTake = (last - third) / (series.length - 3);
  const highest = Math.max(...series.slice(2)) - third;
  return { perTake, highest, met: perTake <= 2 && highest <= 60 };
}

const GOAL = "≤ 2 MB per take after the 3rd, none > 60 MB above the 3rd";

/** A row with the whole series; a reference row has no goal of its own. */
function seriesRow(name, series, { reference = false } = {}) {
  const { perTake, highest, met } = summarise(series);
  const verdict = reference ? "" : ` (${met ? "met" : "NOT met"})`;
  console.log(
    `| ${name}: ${perTake.toFixed(2)} MB per take after the 3rd, highest ${highest.toFixed(0)} MB above the 3rd${verdict}; ` +
      `MB after takes 1–${series.length}: ${series.map((value) => value.toFixed(0)).join(" ")} | ${reference ? "—" : GOAL} |`,
  );
  return met;
}

/** The road's takes in one window; answers the web process's and all processes' series. */
async function takesSeries() {
  const app = await startApp();
  try {
    const { page } = app;
    await app.session.setScriptTimeout(120000);
    await createAndOpenClient(page, CLIENT);
    await openScenario(page, scenarioTitle);
    const web = [];
    const all = [];
    for (let take = 1; take <= TAKES; take += 1) {
      await recordResponse(page, { client: CLIENT, levelId: LEVEL_ID, seconds: RESPONSE_SECONDS });
      await combine(page);
      await page.click(detailButton("Save Combo"));
      await statusIs(page, SAVED, 60000);
      await sleep(SETTLE_MS);
      const appPid = app.appPid();
      web.push(residentMegabytes(webProcessPids(appPid)));
      all.push(residentMegabytes(processTree(appPid)));
      process.stderr.write(`take ${take}: web ${web.at(-1).toFixed(0)} MB, all ${all.at(-1).toFixed(0)} MB\n`);
      await page.click(detailButton("Rerecord Video"));
    }
    return { web, all };
  } finally {
    await app.stop();
  }
}

/**
 * The reference: what the web engine itself keeps of a take's capture. A page that only opens
 * the camera and microphone, feeds the microphone into an audio context made in a click, as a
 * take does, and after the take's length closes the context and ends the tracks; nothing of
 * ours is involved.
 */
async function captureOnlySeries() {
  const app = await startApp();
  try {
    const { page, session } = app;
    await session.execute(
      `const [seconds] = arguments;
       const probe = document.createElement("button");
       probe.id = "capture-probe";
       probe.textContent = "capture";
       probe.style.cssText = "position: fixed; inset: 0 auto auto 0; z-index: 10000";
       document.body.append(probe);
       probe.addEventListener("click", () => {
         window.__captured = null;
         const context = new AudioContext();
         navigator.mediaDevices.getUserMedia({ video: { facingMode: "user" }, audio: true })
           .then(async (stream) => {
             const source = context.createMediaStreamSource(stream);
             await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
             source.disconnect();
             await context.close();
             for (const track of stream.getTracks()) track.stop();
           })
           .then(() => { window.__captured = "done"; }, (error) => { window.__captured = String(error); });
       });`,
      RESPONSE_SECONDS,
    );
    const web = [];
    for (let cycle = 1; cycle <= TAKES; cycle += 1) {
      await page.click("//button[@id='capture-probe']");
      const outcome = await page.waitFor(() => session.execute("return window.__captured;"), "the capture to end", 20000);
      if (outcome !== "done") throw new Error(`the capture failed: ${outcome}`);
      await sleep(SETTLE_MS);
      web.push(residentMegabytes(webProcessPids(app.appPid())));
    }
    return web;
  } finally {
    await app.stop();
  }
}

const label = `${TAKES} takes in one window (scenario ${LEVEL_ID}, ${RESPONSE_SECONDS} s response, combined natively, saved; RSS ${SETTLE_MS / 1000} s after each save)`;
const takes = await takesSeries();
const webMet = seriesRow(`${label}, web process`, takes.web);
const allMet = seriesRow(`${label}, all the app's processes`, takes.all);
seriesRow(
  `reference: the web engine alone, ${TAKES} times in one window opening the camera and microphone into an audio context for ${RESPONSE_SECONDS} s and closing them (no players, recorder or composition), web process`,
  await captureOnlySeries(),
  { reference: true },
);
if (!webMet || !allMet) process.exitCode = 1;
