// Starts the app under WebKitWebDriver with a home of its own, and tears both down.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { AppPage } from "./page.mjs";
import { WebDriverSession } from "./webdriver.mjs";

export const binary = process.env.PARLIVO_E2E_BINARY;
if (!binary) throw new Error("PARLIVO_E2E_BINARY must name the executable under test (use tests/e2e/run)");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(baseUrl, driver) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const response = await fetch(`${baseUrl}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("WebKitWebDriver did not start");
}

// Removes a test home. The app's helper processes may still write there (caches) for a
// moment after the app has gone, so removal is repeated until the folder stays gone; a removal
// that meets a file written meanwhile fails ("directory not empty") and is tried again.
export async function removeHome(home) {
  for (let attempt = 0; attempt < 10; attempt += 1) {
    try {
      rmSync(home, { recursive: true, force: true });
    } catch {
      // written to while being removed
    }
    await sleep(200);
    if (!existsSync(home)) return;
  }
}

// Process ids of the direct children of `pid`.
export function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// `pid` and all its descendants.
export function processTree(pid) {
  return [pid, ...childPids(pid).flatMap(processTree)];
}

export function isRunning(pid) {
  try {
    const state = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.[0];
    return state !== undefined && state !== "Z";
  } catch {
    return false;
  }
}

// The file from which the dev build answers its file dialogs (a path, or nothing to cancel), so
// that no test ever waits on a dialog: write the answer before the click that opens one.
export const dialogAnswerFileIn = (home) => join(home, "dialog-answer");

// The environment of an app whose HOME and XDG folders lie in `home`. A session bus reaches it
// only when a test hands one over in `bus`: the bus of the desktop the tests run from would
// connect the app to what runs there.
export function appEnvironment(home, { bus } = {}) {
  const { DBUS_SESSION_BUS_ADDRESS: _desktopBus, ...inherited } = process.env;
  return {
    ...inherited,
    ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus } : {}),
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    PARLIVO_TEST_DIALOG_ANSWER: dialogAnswerFileIn(home),
  };
}

export const appDataDirIn = (home) => join(home, "data", "app.parlivo.desktop");

// The app started directly, without WebDriver, on its own data in `home`; `exited` resolves with
// its exit status or the signal that ended it.
export function launchApp(home, { bus } = {}) {
  const child = spawn(binary, [], { env: appEnvironment(home, { bus }), stdio: "ignore" });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve(signal ?? code)));
  return { child, exited };
}

// A session bus of the test's own, as a desktop session has (the accessibility tree travels on
// it): its address and how to end it.
export async function startSessionBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  daemon.stdout.on("data", (chunk) => (output += chunk));
  for (let waited = 0; !output.includes("\n"); waited += 50) {
    if (waited > 10000) throw new Error("the session bus did not start");
    await sleep(50);
  }
  return { address: output.trim(), stop: () => daemon.kill("SIGTERM") };
}

// Process ids of the running WebKit web processes among the direct children of `pid`: the
// processes that run the app's pages.
export function webProcessPids(pid) {
  return childPids(pid).filter((child) => {
    try {
      return isRunning(child) && readFileSync(`/proc/${child}/cmdline`, "utf8").includes("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

// A WebDriver session of a browser started by WebKitWebDriver with `env`; `stop()` ends both.
export async function startBrowserSession(env, browserOptions) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
  const baseUrl = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(baseUrl, driver);
    const session = await WebDriverSession.create(baseUrl, { "webkitgtk:browserOptions": browserOptions });
    await session.setScriptTimeout(30000);
    return {
      session,
      driver,
      async stop() {
        await session.delete();
        driver.kill("SIGTERM");
        await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.once("exit", resolve)));
      },
    };
  } catch (error) {
    driver.kill("SIGTERM");
    throw error;
  }
}

// The app, started by WebDriver with HOME and XDG folders in a fresh temporary folder, or in
// `home` when a test runs the app twice on the same data (then the test removes it); on the
// session bus at `bus` if one is given.
export async function startApp({ home: givenHome, bus } = {}) {
  const home = givenHome ?? mkdtempSync(join(tmpdir(), "parlivo-e2e-"));
  const cleanUp = () => (givenHome ? Promise.resolve() : removeHome(home));
  let browser;
  try {
    browser = await startBrowserSession(appEnvironment(home, { bus }), { binary, args: [] });
  } catch (error) {
    await cleanUp();
    throw error;
  }
  const { session, driver } = browser;
  return {
    session,
    page: new AppPage(session),
    home,
    appDataDir: appDataDirIn(home),
    appPid: () => childPids(driver.pid).find(isRunning),
    async stop() {
      await browser.stop();
      await cleanUp();
    },
  };
}

// Calls a command through the page's bridge; resolves to { ok, value } or { ok: false, error }.
export function invoke(session, name, args) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__PARLIVO_SHELL__.invoke(name, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error, errorType: typeof error }));`,
    name,
    args,
  );
}

export function convertFileSrc(session, path) {
  return session.execute("return window.__PARLIVO_SHELL__.convertFileSrc(arguments[0]);", path);
}
