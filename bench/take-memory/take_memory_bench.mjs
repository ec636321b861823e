// Memory from take to take in one window: the recording road on one scenario repeated, with the
// resident memory of the web process and of all the app's processes some seconds after each save.
// Prints Markdown rows with the whole series. Run by bench/take-memory.sh under Xvfb.
import { setTimeout as sleep } from "node:timers/promises";
import { readFileSync } from "node:fs";
import { childPids, startApp, webProcessPids } from "../../tests/e2e/app-session.mjs";
import { combine, createAndOpenClient, detailButton, openScenario, recordResponse, SAVED, statusIs } from "../../tests/e2e/recording-road.mjs";

const [scenarioTitle, takesArgument] = process.argv.slice(2);
const TAKES = Number(takesArgument ?? 30);
const CLIENT = "Memory Client";
const LEVEL_ID = 1;
const RESPONSE_SECONDS = 2;
// As the issue measured: long enough after the save for the page to settle and collect.
const SETTLE_MS = 4500;
const MB = 1048576;

function processTree(pid) {
  return [pid, ...childPids(pid).flatMap(processTree)];
}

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
export function summarise(series) {
  const third = series[2];
  const last = series.at(-1);
  const perTake = (last - third) / (series.length - 3);
  const highest = Math.max(...series.slice(2)) - third;
  return { perTake, highest, met: perTake <= 2 && highest <= 60 };
}

function seriesRow(name, series) {
  const { perTake, highest, met } = summarise(series);
  console.log(
    `| ${name}: ${perTake.toFixed(2)} MB per take after the 3rd, highest ${highest.toFixed(0)} MB above the 3rd (${met ? "met" : "NOT met"}); ` +
      `MB after takes 1–${series.length}: ${series.map((value) => value.toFixed(0)).join(" ")} | ` +
      `≤ 2 MB per take after the 3rd, none > 60 MB above the 3rd |`,
  );
  return met;
}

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
  const label = `${TAKES} takes in one window (scenario ${LEVEL_ID}, ${RESPONSE_SECONDS} s response, combined natively, saved; RSS ${SETTLE_MS / 1000} s after each save)`;
  const webMet = seriesRow(`${label}, web process`, web);
  const allMet = seriesRow(`${label}, all the app's processes`, all);
  if (!webMet || !allMet) process.exitCode = 1;
} finally {
  await app.stop();
}
