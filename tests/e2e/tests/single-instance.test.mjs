// One app per data folder: a second launch on the same folder hands over to the open window
// through the session bus, or shows a message when there is none, and never touches the data.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { invoke, isRunning, launchApp, removeHome, startApp, startSessionBus } from "../app-session.mjs";
import { AppPage, button, clientCard } from "../page.mjs";
import { findWindow, pressKeys } from "../x11.mjs";

const MESSAGE_TITLE = "Parlivo Desktop is already open";

const homes = [];
after(() => Promise.all(homes.map(removeHome)));
function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-single-"));
  homes.push(home);
  return home;
}

async function eventually(probe, what, timeoutMs = 15000) {
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(100)) {
    const value = await probe();
    if (value) return value;
  }
  assert.fail(`timed out waiting for ${what}`);
}

const exitWithin = (launch, timeoutMs) => Promise.race([launch.exited, sleep(timeoutMs).then(() => "still running")]);

const clientNamesOnDisk = (app) =>
  JSON.parse(readFileSync(join(app.appDataDir, "desktop-state.json"), "utf8")).patients.map((patient) => patient.name);

// Creates a client in the app's window, as the clinician would, and waits until it is saved.
async function createClient(app, name) {
  const page = new AppPage(app.session);
  await page.type("//input[@placeholder='Client name']", name);
  await page.click(button("Create client"));
  await page.find(clientCard(name));
  await eventually(() => clientNamesOnDisk(app).includes(name), `${name} on disk`);
}

// What a launch could have changed in the data folder: its entries and the state file.
function dataFolderFacts(app) {
  const stateFile = join(app.appDataDir, "desktop-state.json");
  return {
    entries: readdirSync(app.appDataDir).sort(),
    state: readFileSync(stateFile, "utf8"),
    stateModified: statSync(stateFile).mtimeMs,
  };
}

// How often the instance on `bus` has been activated, as the test build publishes it.
function activationCount(bus) {
  const reply = execFileSync(
    "gdbus",
    ["call", "--session", "--dest", "app.parlivo.desktop", "--object-path", "/app/parlivo/desktop",
     "--method", "org.gtk.Actions.Describe", "activation-count"],
    { encoding: "utf8", env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus } },
  );
  return Number(reply.match(/<uint32 (\d+)>/)[1]);
}

test("without a session bus a second copy on the same data folder shows its message and writes nothing", async () => {
  const home = freshHome();
  const first = await startApp({ home });
  let second;
  try {
    await createClient(first, "Alice A");
    const before = dataFolderFacts(first);
    assert.ok(before.entries.includes(".lock"), "the first copy holds the folder's lock file");

    second = launchApp(home);
    const message = await eventually(() => findWindow(MESSAGE_TITLE), "the second copy's message");
    assert.ok(isRunning(second.child.pid), "the message waits to be read");
    const okButton = { x: message.x + message.width / 2, y: message.y + message.height - 20 };
    let status = "still running";
    for (let attempt = 0; attempt < 10 && status === "still running"; attempt += 1) {
      pressKeys(["Return"], { at: okButton });
      status = await exitWithin(second, 1000);
    }
    assert.equal(status, 0);

    assert.deepEqual(dataFolderFacts(first), before, "the second copy changed the data folder");
    await createClient(first, "Bob B");
    assert.deepEqual(clientNamesOnDisk(first), ["Bob B", "Alice A"], "the first copy carries on with every client");
  } finally {
    second?.child.kill("SIGKILL");
    await first.stop();
  }
});

test("copies on different data folders run side by side", async () => {
  const first = await startApp({ home: freshHome() });
  try {
    const other = await startApp({ home: freshHome() });
    try {
      await createClient(first, "Alice A");
      const reply = await invoke(other.session, "load_app_state");
      assert.deepEqual(reply.value.patients, [], "the other copy sees its own, empty folder");
    } finally {
      await other.stop();
    }
  } finally {
    await first.stop();
  }
});

test("with a session bus a second launch activates the open copy and exits; another folder still opens", async () => {
  const bus = await startSessionBus();
  const home = freshHome();
  const first = await startApp({ home, bus: bus.address });
  try {
    await createClient(first, "Alice A");
    const before = dataFolderFacts(first);
    assert.equal(activationCount(bus.address), 1, "the first launch activated the instance once");

    const second = launchApp(home, { bus: bus.address });
    const status = await exitWithin(second, 15000);
    if (status === "still running") second.child.kill("SIGKILL");
    assert.equal(status, 0);
    assert.equal(activationCount(bus.address), 2, "the second launch activated the first copy");
    assert.equal(findWindow(MESSAGE_TITLE), null, "no message when the open copy was reached");
    assert.deepEqual(dataFolderFacts(first), before, "the second launch changed the data folder");

    // The id is taken on this bus by the first copy: a copy on another folder runs on its own.
    const other = await startApp({ home: freshHome(), bus: bus.address });
    try {
      const reply = await invoke(other.session, "load_app_state");
      assert.deepEqual(reply.value.patients, [], "the other copy opened its own folder");
      assert.equal(activationCount(bus.address), 2, "the other copy did not hand over to the first");
    } finally {
      await other.stop();
    }
  } finally {
    await first.stop();
    bus.stop();
  }
});

test("after the app is killed, the next launch opens the same data folder normally", async () => {
  const home = freshHome();
  const first = await startApp({ home });
  await createClient(first, "Alice A");
  const pid = first.appPid();
  process.kill(pid, "SIGKILL");
  await eventually(() => !isRunning(pid), "the killed app to end");
  await first.stop();

  const next = await startApp({ home });
  try {
    await new AppPage(next.session).find(clientCard("Alice A"));
  } finally {
    await next.stop();
  }
});
