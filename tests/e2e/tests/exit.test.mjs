import assert from "node:assert/strict";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { appDataDirIn, childPids, isRunning, launchApp, removeHome } from "../app-session.mjs";
import { pressKeys } from "../x11.mjs";

// Starts the app directly (no WebDriver), waits until its page has asked for the device
// identifier, presses the chord like a keyboard would and returns the exit status, or
// "still running" when the keys never ended it.
async function exitStatusAfter(chord) {
  const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-exit-"));
  try {
    const { child: app, exited } = launchApp(home);
    const ready = join(appDataDirIn(home), "device-uuid.txt");
    for (let waited = 0; waited < 15000 && !existsSync(ready); waited += 100) await sleep(100);
    // WebKit's helper processes outlive the app for a moment; the home goes after them.
    const helpers = childPids(app.pid).flatMap((pid) => [pid, ...childPids(pid)]);
    // The window may not take keys the moment the page starts: press until the app has gone.
    let status = "still running";
    for (let attempt = 0; attempt < 10 && status === "still running"; attempt += 1) {
      pressKeys(chord);
      status = await Promise.race([exited, sleep(1000).then(() => "still running")]);
    }
    if (status === "still running") app.kill("SIGKILL");
    for (let waited = 0; waited < 10000 && helpers.some(isRunning); waited += 100) await sleep(100);
    return status;
  } finally {
    await removeHome(home);
  }
}

test("Quit and Close Window end the process with status 0", async () => {
  assert.equal(await exitStatusAfter(["Control_L", "q"]), 0, "Quit");
  assert.equal(await exitStatusAfter(["Control_L", "w"]), 0, "Close Window");
});
