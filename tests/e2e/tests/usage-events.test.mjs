// The usage events as they leave the real app. The test build points the service address at a
// loopback port (CMake's PARLIVO_TELEMETRY_BASE_URL in the dev preset); a receiver started here
// listens there and answers as the service would, or not at all.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, renameSync, rmdirSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { binary, startApp } from "../app-session.mjs";
import { button, byText, clientCard } from "../page.mjs";
import {
  SAVED,
  SAVING,
  combine,
  createAndOpenClient,
  detailButton,
  openScenario,
  recordResponse,
  statusIs,
} from "../recording-road.mjs";

const CLIENT = "Ana Usage";
// Long enough for an event that should not come to have come.
const QUIET_MS = 1500;

// The service address and key the build under test was given.
function builtTelemetrySettings() {
  const cache = readFileSync(join(dirname(binary), "CMakeCache.txt"), "utf8");
  const setting = (name) => cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, "m"))?.[1] ?? "";
  const settings = { baseUrl: setting("PARLIVO_TELEMETRY_BASE_URL"), key: setting("PARLIVO_TELEMETRY_ANON_KEY") };
  if (!settings.baseUrl.startsWith("http://127.0.0.1:") || !settings.key) {
    throw new Error(`the build under test sends no usage events to a loopback receiver (${JSON.stringify(settings)}); test a dev preset build`);
  }
  return settings;
}

// Takes the events at the service's address. It answers CORS preflights as the service does;
// a POST is answered with 201, or, while `stalls` is set, never, until the sender gives up.
async function startUsageReceiver(baseUrl) {
  const receiver = { events: [], stalls: false };
  const server = createServer((request, response) => {
    const cors = { "Access-Control-Allow-Origin": request.headers.origin ?? "*" };
    if (request.method === "OPTIONS") {
      response.writeHead(204, {
        ...cors,
        "Access-Control-Allow-Methods": "POST",
        "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] ?? "",
        "Access-Control-Max-Age": "600",
      });
      response.end();
      return;
    }
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const event = { method: request.method, path: request.url, headers: request.headers, body, arrivedAt: Date.now(), closedAt: null };
      receiver.events.push(event);
      if (receiver.stalls) {
        request.socket.once("close", () => (event.closedAt = Date.now()));
        return;
      }
      response.writeHead(201, cors);
      response.end();
    });
  });
  const { port } = new URL(baseUrl);
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(Number(port), "127.0.0.1", resolve);
  });
  receiver.close = () => {
    server.closeAllConnections();
    return new Promise((resolve) => server.close(resolve));
  };
  return receiver;
}

let settings;
let receiver;
let app;
let page;
before(async () => {
  settings = builtTelemetrySettings();
  receiver = await startUsageReceiver(settings.baseUrl);
  app = await startApp();
  page = app.page;
  await createAndOpenClient(page, CLIENT);
});
after(async () => {
  await app.stop();
  await receiver.close();
});

const deviceUuid = () => readFileSync(join(app.appDataDir, "device-uuid.txt"), "utf8").trim();
const eventBody = (eventType, videoNumber) =>
  `{"device_uuid":"${deviceUuid()}","event_type":"${eventType}","video_number":${videoNumber}}`;

// The events that arrive after `action`, once `count` are there and no more come.
async function eventsAfter(action, count) {
  const before = receiver.events.length;
  await action();
  const arrived = () => receiver.events.slice(before);
  await page.waitFor(() => arrived().length >= count, `${count} usage events`);
  await sleep(QUIET_MS);
  return arrived();
}

test("opening a scenario with sharing on sends one video_opened with the three keys in order and the four headers", async () => {
  const [event, ...more] = await eventsAfter(() => openScenario(page, "Ice Cream Order"), 1);
  assert.deepEqual(more, []);
  assert.equal(event.method, "POST");
  assert.equal(event.path, "/rest/v1/desktop_telemetry");
  assert.equal(event.body, eventBody("video_opened", 1));
  assert.equal(event.headers["content-type"], "application/json");
  assert.equal(event.headers.apikey, settings.key);
  assert.equal(event.headers.authorization, `Bearer ${settings.key}`);
  assert.equal(event.headers.prefer, "return=minimal");
});

test("a successful save sends one video_saved, and a save whose state cannot be stored sends none", async () => {
  await recordResponse(page, { client: CLIENT, levelId: 1, seconds: 1 });
  await combine(page);
  const saved = await eventsAfter(async () => {
    await page.click(detailButton("Save Combo"));
    await statusIs(page, SAVED, 30000);
  }, 1);
  assert.deepEqual(saved.map((event) => event.body), [eventBody("video_saved", 1)]);

  await page.click(detailButton("Rerecord Video"));
  await recordResponse(page, { client: CLIENT, levelId: 1, seconds: 1 });
  await combine(page);
  // A folder in the state file's place: the media files are written, storing the state fails.
  const stateFile = join(app.appDataDir, "desktop-state.json");
  renameSync(stateFile, `${stateFile}.kept`);
  mkdirSync(stateFile);
  const before = receiver.events.length;
  try {
    await page.click(detailButton("Save Combo"));
    await page.find(`${detailButton("Save Combo")}[not(@disabled)]`, 30000);
    await statusIs(page, SAVING);
    await sleep(QUIET_MS);
    assert.deepEqual(receiver.events.slice(before), []);
  } finally {
    rmdirSync(stateFile);
    renameSync(`${stateFile}.kept`, stateFile);
  }
});

test("a service that never answers is cancelled after 2500 ms while the interface stays responsive", async (t) => {
  receiver.stalls = true;
  try {
    await page.click(detailButton("Back to video selection"));
    const clickedAt = Date.now();
    const [event] = await eventsAfter(() => openScenario(page, "Shoot Some Hoops"), 1);
    // The page answers and moves on while the request hangs.
    await page.click(detailButton("Back to video selection"));
    await page.find(`//h2[${byText("To Do videos")}]`);
    await page.waitFor(() => event.closedAt, "the request to be cancelled", 6000);
    const cancelledAfterMs = event.closedAt - clickedAt;
    t.diagnostic(`cancelled ${cancelledAfterMs} ms after the click, ${event.closedAt - event.arrivedAt} ms after it arrived`);
    assert.ok(cancelledAfterMs >= 2400 && cancelledAfterMs <= 4000, `cancelled ${cancelledAfterMs} ms after the click`);
    assert.ok(event.closedAt - event.arrivedAt <= 2600, "cancelled no later than 2500 ms after it was sent");
  } finally {
    receiver.stalls = false;
  }
});

test("with sharing off, opening a scenario sends nothing", async () => {
  await page.click(button("Main Menu"));
  await page.click(`//label[.//strong[${byText("Share anonymous usage data")}]]//input[@type="checkbox"]`);
  await page.waitFor(
    () => JSON.parse(readFileSync(join(app.appDataDir, "desktop-state.json"), "utf8")).settings.shareAnonymousUsageData === false,
    "sharing off in the state file",
  );
  const before = receiver.events.length;
  await page.click(button("Open client", clientCard(CLIENT)));
  await openScenario(page, "Shoot Some Hoops");
  await page.find(`${detailButton("Ready to record")}`);
  await sleep(QUIET_MS);
  assert.deepEqual(receiver.events.slice(before), []);
});
