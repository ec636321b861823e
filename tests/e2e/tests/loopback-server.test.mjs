// The loopback media server against other local programs: it judges every request by its head
// before reading a byte of its body, and no number of connections starves the app.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { convertFileSrc, invoke, startApp } from "../app-session.mjs";

const MIB = 1024 * 1024;
const MAX_UPLOAD = 4096 * MIB;

let app;
let base; // http://127.0.0.1:<port>/<token>/
let port;
let scenarioUrl;
before(async () => {
  app = await startApp();
  const paths = await invoke(app.session, "load_asset_paths");
  assert.equal(paths.ok, true, paths.error);
  scenarioUrl = await convertFileSrc(app.session, join(paths.value.scenariosDir, "level1.mp4"));
  base = scenarioUrl.slice(0, scenarioUrl.lastIndexOf("/") + 1);
  port = Number(new URL(base).port);
});
after(() => app.stop());

const path = (url) => new URL(url).pathname;

// Sends `head` (and `body`, when given, as far as the server takes it) on a raw connection and
// resolves to what came back before the server closed it.
async function rawExchange(head, body) {
  const socket = connect(port, "127.0.0.1");
  socket.on("error", () => {});
  await once(socket, "connect");
  let received = "";
  socket.on("data", (chunk) => (received += chunk.toString("latin1")));
  // Not events.once: a write the server refuses by closing emits "error", which would reject it.
  const closed = new Promise((resolve) => socket.once("close", resolve));
  socket.write(head);
  if (body) {
    for (let sent = 0; sent < body.total && !socket.destroyed; sent += body.chunk.length) {
      if (!socket.write(body.chunk)) await Promise.race([new Promise((resolve) => socket.once("drain", resolve)), closed]);
    }
  }
  await Promise.race([closed, sleep(10000)]);
  socket.destroy();
  return received;
}

const statusOf = (response) => Number(/^HTTP\/1\.1 (\d{3})/.exec(response)?.[1]);
const bodyOf = (response) => response.slice(response.indexOf("\r\n\r\n") + 4);

function residentKiB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

test("only this run's Host is served", async () => {
  const get = (host) =>
    new Promise((resolve, reject) => {
      const asked = request({ host: "127.0.0.1", port, path: path(scenarioUrl), headers: { host } }, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      asked.on("error", reject);
      asked.end();
    });
  assert.equal(await get(`127.0.0.1:${port}`), 200);
  assert.equal(await get(`evil.example:${port}`), 400, "a name of another site, rebound to the loopback address");
  assert.equal(await get(`localhost:${port}`), 400);
});

test("a body where none belongs is refused before it is sent", async () => {
  const response = await rawExchange(`POST ${path(scenarioUrl)} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: 1000000000\r\n\r\n`);
  assert.equal(statusOf(response), 413);
});

test("a token-less 300 MiB body leaves the app's memory where it was", async () => {
  const pid = app.appPid();
  const before = residentKiB(pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, residentKiB(pid))), 20);
  try {
    const response = await rawExchange(`POST / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: ${300 * MIB}\r\n\r\n`, {
      total: 300 * MIB,
      chunk: Buffer.alloc(MIB, 7),
    });
    assert.equal(statusOf(response), 404);
  } finally {
    clearInterval(sampler);
  }
  assert.ok(peak - before < 20 * 1024, `resident memory rose by ${((peak - before) / 1024).toFixed(0)} MB`);
});

test("an upload over the largest size is refused with its text before any of it is sent, and leaves no file", async () => {
  const query = "upload?patientId=big-client&levelId=1&kind=composite&mimeType=video%2Fwebm";
  const response = await rawExchange(
    `PUT ${path(base)}${query} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: parlivo://app\r\nContent-Length: ${MAX_UPLOAD + 1}\r\n\r\n`,
  );
  assert.equal(statusOf(response), 413);
  assert.equal(bodyOf(response), "Could not save recording: it is larger than 4096 MiB, the most one save can take");
  assert.equal(existsSync(join(app.appDataDir, "patients", "big-client")), false);
});

// The page's own round trips, timed in the page.
async function roundTrips(count) {
  return app.session.executeAsync(
    `const [count, done] = arguments;
     const times = [];
     (async () => {
       for (let i = 0; i < count; i += 1) {
         const start = performance.now();
         await window.__PARLIVO_SHELL__.invoke("get_or_create_device_uuid");
         times.push(performance.now() - start);
       }
       done(times);
     })();`,
    count,
  );
}

// Opens `count` connections that send nothing; resolves once all are open, with a promise of
// all of them being closed by the server.
async function idleConnections(count) {
  const sockets = Array.from({ length: count }, () => connect(port, "127.0.0.1").on("error", () => {}));
  await Promise.all(sockets.map((socket) => Promise.race([once(socket, "connect"), once(socket, "close")])));
  return { sockets, allClosed: Promise.all(sockets.map((socket) => (socket.closed ? null : once(socket, "close")))) };
}

// Connections to the server that its side still holds: accepted and not closed, or waiting in
// the kernel's accept queue. Counted from the kernel's table, not by the clients: in a burst
// this large the kernel itself drops handshakes it cannot queue (SYN cookies), and those
// clients believe they are connected to a server that never heard of them.
function serverSideConnections() {
  const local = `:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const established = "01";
  const closeWait = "08";
  return readFileSync("/proc/net/tcp", "utf8")
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter(([, localAddress, , state]) => localAddress?.endsWith(local) && [established, closeWait].includes(state)).length;
}

test("2,000 idle connections leave the page's round trip under 100 ms and are closed by the timeouts", async () => {
  const { sockets } = await idleConnections(2000);
  try {
    const times = await roundTrips(20);
    assert.ok(Math.max(...times) < 100, `round trips took ${times.map((time) => time.toFixed(1)).join(", ")} ms`);
    // Connections that overflowed the accept queue reach the app only when the kernel retries
    // their handshake (after 1, 3, 7, 15, 31 s), so the last ones may come late.
    const deadline = Date.now() + 60000;
    while (serverSideConnections() > 0 && Date.now() < deadline) await sleep(500);
    assert.equal(serverSideConnections(), 0, "connections the server still holds");
  } finally {
    for (const socket of sockets) socket.destroy();
  }
});

// CPU time the app's main thread used over `ms`, as a share of that time.
async function mainThreadBusy(pid, ms) {
  const ticks = () => {
    const fields = readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(fields[11]) + Number(fields[12]); // utime + stime, in clock ticks
  };
  const start = ticks();
  await sleep(ms);
  return ((ticks() - start) / 100) / (ms / 1000);
}

test("out of descriptors, the server rests instead of spinning, and recovers", async () => {
  const pid = app.appPid();
  const hard = /Max open files\s+\d+\s+(\d+)/.exec(readFileSync(`/proc/${pid}/limits`, "utf8"))[1];
  const open = readdirSync(`/proc/${pid}/fd`).length;
  const limit = (soft) => execFileSync("prlimit", ["--pid", String(pid), `--nofile=${soft}:${hard}`]);
  const soft = /Max open files\s+(\d+)/.exec(readFileSync(`/proc/${pid}/limits`, "utf8"))[1];
  limit(open + 10);
  let connections;
  try {
    connections = await idleConnections(40);
    await sleep(500);
    const busy = await mainThreadBusy(pid, 2000);
    assert.ok(busy < 0.3, `the main thread was busy ${(busy * 100).toFixed(0)}% of the time`);
    const closedInTime = await Promise.race([connections.allClosed.then(() => true), sleep(30000).then(() => false)]);
    assert.ok(closedInTime, "every connection was taken and closed in the end");
  } finally {
    limit(soft);
    for (const socket of connections?.sockets ?? []) socket.destroy();
  }
  assert.equal((await invoke(app.session, "get_or_create_device_uuid")).ok, true);
});
