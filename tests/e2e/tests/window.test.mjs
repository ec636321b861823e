import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { isRunning, startApp } from "../app-session.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(() => app.stop());

test("the main window shows the embedded page at 1440 × 920 under its title", async () => {
  assert.equal(await app.session.title(), "Parlivo Desktop");
  const page = await app.session.execute(
    "return { origin: location.origin, href: location.href, width: innerWidth, height: innerHeight };",
  );
  assert.equal(page.href, "parlivo://app/index.html");
  assert.deepEqual([page.width, page.height], [1440, 920]);
  const rect = await app.session.windowRect();
  assert.equal(rect.width, 1440);
  assert.ok(rect.height >= 920, `window height ${rect.height}`);
});

test("the bridge is installed before the page's first script runs", async () => {
  const seen = await app.session.execute("return document.getElementById('root') !== null && typeof window.__PARLIVO_SHELL__;");
  assert.equal(seen, "object");
  const methods = await app.session.execute(
    "const s = window.__PARLIVO_SHELL__; return [typeof s.invoke, typeof s.convertFileSrc];",
  );
  assert.deepEqual(methods, ["function", "function"]);
});

test("closing the window ends the process", async () => {
  const pid = app.appPid();
  assert.ok(pid, "the app process runs");
  await app.session.closeWindow().catch(() => {});
  for (let waited = 0; waited < 10000 && isRunning(pid); waited += 100) await sleep(100);
  assert.equal(isRunning(pid), false, "the app process is gone");
});
