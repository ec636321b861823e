// Only the app's own page reaches the native side: pages of other origins, in a frame or in the
// window, get no bridge and no answer, and the window never leaves the app.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { invoke, startApp } from "../app-session.mjs";

// What a foreign page tries: it reports whatever it finds of the bridge, and any answer it gets.
const FOREIGN_PAGE = `<!doctype html><title>Foreign</title><script>
  const report = (what) => fetch("/report", { method: "POST", body: JSON.stringify(what) });
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.parlivo;
  report({ shell: typeof window.__PARLIVO_SHELL__, handler: typeof handler });
  if (window.__PARLIVO_SHELL__) window.__PARLIVO_SHELL__.invoke("load_app_state").then((answer) => report({ answer }));
  if (handler) handler.postMessage({ name: "load_app_state", args: "" }).then((answer) => report({ answer }));
</script>`;

// Another local web server, as any other program on the machine could run: it serves the
// foreign page and keeps what was asked of it.
let foreign;
let origin;
const requests = [];
const reports = [];
let app;

before(async () => {
  foreign = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      requests.push(request.url);
      if (request.url === "/report") reports.push(JSON.parse(body));
      response.writeHead(200, { "content-type": "text/html", "access-control-allow-origin": "*" });
      response.end(request.url === "/report" ? "" : FOREIGN_PAGE);
    });
  });
  foreign.listen(0, "127.0.0.1");
  await once(foreign, "listening");
  origin = `http://127.0.0.1:${foreign.address().port}`;
  app = await startApp();
  await app.page.find("//h1 | //h2");
});
after(async () => {
  await app.stop();
  foreign.close();
});

const appLocation = () => app.session.execute("return location.href;");

// Nothing the foreign page saw may be the bridge or an answer from it.
function assertNoBridgeReached() {
  for (const seen of reports) {
    assert.equal(seen.answer, undefined, `a foreign page got an answer: ${JSON.stringify(seen)}`);
    assert.equal(seen.shell, "undefined", JSON.stringify(seen));
  }
}

test("the message handler, which every frame sees, refuses a message without the bridge's key", async () => {
  const outcome = await app.session.executeAsync(
    `const done = arguments[0];
     window.webkit.messageHandlers.parlivo.postMessage({ name: "load_app_state", args: "" })
       .then((answer) => done({ answer }), (error) => done({ refused: String(error && error.message || error) }));`,
  );
  assert.deepEqual(outcome, { refused: "only the app's own page may use the bridge" });
  assert.equal((await invoke(app.session, "load_app_state")).ok, true, "the bridge itself still answers");
});

test("an iframe from another loopback origin inside the app page gets no bridge and no answer", async () => {
  const violations = await app.session.executeAsync(
    `const [src, done] = arguments;
     const seen = [];
     document.addEventListener("securitypolicyviolation", (event) => seen.push(event.violatedDirective));
     const frame = document.createElement("iframe");
     frame.src = src;
     document.body.appendChild(frame);
     setTimeout(() => { frame.remove(); done(seen); }, 2000);`,
    `${origin}/frame`,
  );
  assert.deepEqual(violations, ["frame-src"]);
  assert.ok(!requests.includes("/frame"), "the frame is never loaded");
  assertNoBridgeReached();
});

test("the window stays on the app whatever asks it to go to another origin", async (t) => {
  const attempts = [
    ["the page setting location", () => app.session.execute("location.href = arguments[0];", `${origin}/by-location`)],
    ["the page opening a window", () => app.session.execute("return window.open(arguments[0]) === null;", `${origin}/by-open`)],
    [
      "a navigation from outside the page",
      async () => {
        // A refused navigation never finishes loading: the driver gives up on it soon.
        await app.session.command("POST", "/timeouts", { pageLoad: 3000 });
        await app.session.navigateTo(`${origin}/by-navigation`).catch(() => {});
      },
    ],
  ];
  for (const [label, attempt] of attempts) {
    await t.test(label, async () => {
      await attempt();
      await sleep(1500);
      assert.equal(await appLocation(), "parlivo://app/index.html");
      assert.equal((await invoke(app.session, "get_or_create_device_uuid")).ok, true, "the app page still works");
    });
  }
  assert.deepEqual(requests.filter((url) => url.startsWith("/by-")), [], "no foreign page was loaded");
  assertNoBridgeReached();
});
