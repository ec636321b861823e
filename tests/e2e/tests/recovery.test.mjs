// The window outlives its page: a web process that dies is replaced and the interface comes back
// from the state on disk, and one that stops answering gets the native dialog until it answers.
// WebDriver ends its session when the page's process dies, so the app runs on its own here and
// is read through its accessibility tree and the X window list.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { appDataDirIn, appEnvironment, isRunning, launchApp, removeHome, startSessionBus, webProcessPids } from "../app-session.mjs";
import { findWindow, pressKeys } from "../x11.mjs";

const accessibilityProbe = join(dirname(fileURLToPath(import.meta.url)), "..", "accessibility.py");
const DIALOG_TITLE = "Parlivo Desktop is not responding";
const NOTICE =
  "The interface stopped and was restarted. Everything saved is intact; a recording that was in progress was lost.";
const CLIENT = "Ana Restart";

let bus;
let home;
let app;
before(async () => {
  bus = await startSessionBus();
  home = mkdtempSync(join(tmpdir(), "parlivo-e2e-recovery-"));
  const stored = {
    patients: [{ id: "4d6c3c1e-2f2a-4b8e-9d51-0c8f6f1d2a10", name: CLIENT, notes: "", createdAt: "2026-03-01T09:00:00.000Z", updatedAt: "2026-03-01T09:00:00.000Z" }],
    progress: [],
    activePatientId: null,
    settings: { shareAnonymousUsageData: false },
  };
  mkdirSync(appDataDirIn(home), { recursive: true });
  writeFileSync(stateFile(), JSON.stringify(stored, null, 2));
  app = launchApp(home, { bus: bus.address });
  const started = await shows(60, CLIENT);
  assert.ok(started.ok, started.output);
});

after(async () => {
  const helpers = webProcessPids(app.child.pid);
  app.child.kill("SIGTERM");
  await app.exited;
  for (let waited = 0; waited < 10000 && helpers.some(isRunning); waited += 100) await sleep(100);
  bus.stop();
  await removeHome(home);
});

const stateFile = () => join(appDataDirIn(home), "desktop-state.json");

// Whether the app shows every one of `texts` within `seconds`, as its accessibility tree tells.
async function shows(seconds, ...texts) {
  const env = appEnvironment(home, { bus: bus.address });
  try {
    const { stdout } = await promisify(execFile)("/usr/bin/python3", [accessibilityProbe, String(seconds), ...texts], { env });
    return { ok: true, seconds: Number(stdout), output: stdout };
  } catch (failure) {
    return { ok: false, output: failure.stdout || failure.message };
  }
}

function theWebProcess() {
  const pids = webProcessPids(app.child.pid);
  assert.equal(pids.length, 1, `one web process, found ${pids.join(", ")}`);
  return pids[0];
}

async function windowShown(title, present, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while ((findWindow(title) !== null) !== present) {
    if (Date.now() > deadline) return false;
    await sleep(100);
  }
  return true;
}

test("a killed page is back within 3 s from the state on disk, saying that it was restarted", async (t) => {
  const stateBefore = readFileSync(stateFile());
  const killed = theWebProcess();
  process.kill(killed, "SIGKILL");
  const killedAt = Date.now();

  const askedAt = Date.now();
  const back = await shows(3, CLIENT, NOTICE);
  assert.ok(back.ok, back.output);
  const backAfterMs = askedAt - killedAt + back.seconds * 1000;
  t.diagnostic(`the client list was back ${Math.round(backAfterMs)} ms after the kill`);
  assert.ok(backAfterMs <= 3000, `back after ${backAfterMs} ms`);
  assert.notEqual(theWebProcess(), killed);
  assert.deepEqual(readFileSync(stateFile()), stateBefore, "the state file is byte for byte what it was");
});

test("a page that stops answering gets the dialog after 5 s, which closes once the page answers again", async () => {
  const stopped = theWebProcess();
  process.kill(stopped, "SIGSTOP");
  try {
    await sleep(3000);
    assert.equal(findWindow(DIALOG_TITLE), null, "no dialog before 5 s without an answer");
    assert.ok(await windowShown(DIALOG_TITLE, true, 5000), "the dialog shows within 8 s");
  } finally {
    process.kill(stopped, "SIGCONT");
  }
  assert.ok(await windowShown(DIALOG_TITLE, false, 3000), "the dialog closes once the page answers");
  const answering = await shows(5, CLIENT);
  assert.ok(answering.ok, answering.output);
  assert.equal(theWebProcess(), stopped, "the page was not replaced");
});

test("Reload interface replaces a page that stays silent", async () => {
  const hung = theWebProcess();
  process.kill(hung, "SIGSTOP");
  try {
    assert.ok(await windowShown(DIALOG_TITLE, true, 8000), "the dialog shows");
    const dialog = findWindow(DIALOG_TITLE);
    pressKeys(["Alt_L", "r"], { at: { x: dialog.x + dialog.width / 2, y: dialog.y + dialog.height / 2 } });
    assert.ok(await windowShown(DIALOG_TITLE, false, 3000), "the dialog closes");
  } finally {
    if (isRunning(hung)) process.kill(hung, "SIGCONT");
  }
  const restarted = await shows(5, CLIENT, NOTICE);
  assert.ok(restarted.ok, restarted.output);
  assert.notEqual(theWebProcess(), hung);
});
