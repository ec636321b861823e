import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { isRunning, startApp, webProcessPids } from "../app-session.mjs";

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

test("a document of another origin is never shown, so its script never meets the bridge", async () => {
  const probe = "<script>document.title = typeof window.__PARLIVO_SHELL__?.invoke + ' ' + typeof window.__PARLIVO_SHELL__?.convertFileSrc;</script>";
  // A refused navigation never finishes loading: the driver gives up on it soon.
  await app.session.command("POST", "/timeouts", { pageLoad: 3000 });
  await app.session.navigateTo(`data:text/html,${encodeURIComponent(probe)}`).catch(() => {});
  assert.equal(await app.session.title(), "Parlivo Desktop");
  assert.equal(await app.session.execute("return location.href;"), "parlivo://app/index.html");
});

test("the application scheme answers documents with their type and the page's origin", async () => {
  const answers = await app.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const script = document.querySelector("script[type=module]").getAttribute("src");
     const urls = ["/", "/index.html?x=1#top", "/assets/scenarios", script];
     Promise.all(urls.map(async (url) => {
       const response = await fetch(url);
       const body = await response.text();
       return { url, status: response.status, type: response.headers.get("content-type"),
                origin: response.headers.get("access-control-allow-origin"), entry: body.includes('id="root"') };
     })).then(done, (error) => done(String(error)));`,
  );
  assert.ok(Array.isArray(answers), answers);
  const [root, withQuery, missing, script] = answers;
  for (const entry of [root, withQuery, missing]) {
    assert.deepEqual([entry.status, entry.type, entry.origin, entry.entry], [200, "text/html", "parlivo://app", true], entry.url);
  }
  assert.deepEqual([script.status, script.type, script.entry], [200, "text/javascript", false]);
});

test("the page's process starts with two allocator heaps and whole-heap collections", () => {
  const [page] = webProcessPids(app.appPid());
  assert.ok(page, "a web process runs");
  const environment = readFileSync(`/proc/${page}/environ`, "utf8").split("\0");
  for (const setting of ["MALLOC_ARENA_MAX=2", "JSC_useGenerationalGC=false"]) {
    assert.ok(environment.includes(setting), `${setting} missing`);
  }
});

test("closing the window ends the process", async () => {
  const pid = app.appPid();
  assert.ok(pid, "the app process runs");
  await app.session.closeWindow().catch(() => {});
  for (let waited = 0; waited < 10000 && isRunning(pid); waited += 100) await sleep(100);
  assert.equal(isRunning(pid), false, "the app process is gone");
});
