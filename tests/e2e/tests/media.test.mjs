import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { once } from "node:events";
import { connect } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, test } from "node:test";
import { convertFileSrc, invoke, startApp } from "../app-session.mjs";

let app;
let scenarioPath;
before(async () => {
  app = await startApp();
  const paths = await invoke(app.session, "load_asset_paths");
  assert.equal(paths.ok, true, paths.error);
  scenarioPath = join(paths.value.scenariosDir, "level1.mp4");
});
after(() => app.stop());

test("a scenario video loads into a <video>, seeks near its end and paints an untainted canvas", async () => {
  const url = await convertFileSrc(app.session, scenarioPath);
  assert.ok(url.startsWith("http://127.0.0.1:"), url);
  assert.ok(url.endsWith(encodeURIComponent(scenarioPath)), url);

  const result = await app.session.executeAsync(
    `const [src, done] = arguments;
     const video = document.createElement("video");
     video.crossOrigin = "anonymous";
     video.muted = true;
     video.preload = "auto";
     const fail = (what) => done({ error: what + " (" + (video.error && video.error.message) + ")" });
     video.onerror = () => fail("error");
     video.onloadedmetadata = () => {
       const target = Math.max(0, video.duration - 0.5);
       video.onseeked = () => {
         const canvas = document.createElement("canvas");
         canvas.width = 64;
         canvas.height = 36;
         const context = canvas.getContext("2d");
         context.drawImage(video, 0, 0, 64, 36);
         let readable = true;
         try { context.getImageData(0, 0, 1, 1); } catch (error) { readable = String(error); }
         done({ duration: video.duration, currentTime: video.currentTime, target, readable, width: video.videoWidth });
       };
       video.currentTime = target;
     };
     video.src = src;
     document.body.appendChild(video);`,
    url,
  );
  assert.equal(result.error, undefined, result.error);
  assert.ok(result.duration > 1, `duration ${result.duration}`);
  assert.ok(Math.abs(result.currentTime - result.target) < 0.5, `seeked to ${result.currentTime}`);
  assert.ok(result.width > 0);
  assert.equal(result.readable, true, "the canvas stays readable");
});

test("the media server answers ranges, HEAD and refusals", async (t) => {
  const size = statSync(scenarioPath).size;
  const url = await convertFileSrc(app.session, scenarioPath);
  const origin = new URL(url);
  const token = origin.pathname.split("/")[1];
  const urlFor = async (path) => convertFileSrc(app.session, path);

  await t.test("a byte range gives 206 with the file's full length", async () => {
    const response = await fetch(url, { headers: { Range: "bytes=100-199" } });
    assert.equal(response.status, 206);
    assert.equal(response.headers.get("content-range"), `bytes 100-199/${size}`);
    assert.equal(response.headers.get("accept-ranges"), "bytes");
    assert.equal(response.headers.get("content-type"), "video/mp4");
    assert.equal(response.headers.get("access-control-allow-origin"), "parlivo://app");
    assert.equal((await response.arrayBuffer()).byteLength, 100);
  });

  await t.test("no range gives the whole file; HEAD gives its length without a body", async () => {
    const whole = await fetch(url);
    assert.equal(whole.status, 200);
    assert.equal((await whole.arrayBuffer()).byteLength, size);
    const head = await fetch(url, { method: "HEAD" });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get("content-length"), String(size));
  });

  await t.test("a range beyond the end gives 416", async () => {
    const response = await fetch(url, { headers: { Range: `bytes=${size}-` } });
    assert.equal(response.status, 416);
    assert.equal(response.headers.get("content-range"), `bytes */${size}`);
  });

  await t.test("files outside the scope, hidden files, '..' and missing files are refused", async () => {
    const mediaDir = join(app.appDataDir, "patients", "client-1");
    mkdirSync(join(mediaDir, ".cache"), { recursive: true });
    writeFileSync(join(mediaDir, ".secret.webm"), "x");
    writeFileSync(join(mediaDir, ".cache", "clip.webm"), "x");
    writeFileSync(join(app.home, "outside.webm"), "x");
    writeFileSync(join(mediaDir, "level-1-composite-1.webm"), "\x1a\x45\xdf\xa3");
    writeFileSync(join(mediaDir, "take %41 ü.webm"), "x");  // decoded once: "%41" stays literal

    const cases = [
      [join(mediaDir, "level-1-composite-1.webm"), 200],
      [join(mediaDir, "take %41 ü.webm"), 200],
      [join(mediaDir, "take A ü.webm"), 404],
      [join(app.home, "outside.webm"), 403],
      ["/etc/hostname", 403],
      [join(mediaDir, ".secret.webm"), 403],
      [join(mediaDir, ".cache", "clip.webm"), 403],
      [`${mediaDir}/../client-1/level-1-composite-1.webm`, 403],
      [join(mediaDir, "missing.webm"), 404],
    ];
    for (const [path, status] of cases) {
      const response = await fetch(await urlFor(path));
      assert.equal(response.status, status, path);
      assert.equal(response.headers.get("access-control-allow-origin"), "parlivo://app", path);
    }
    const saved = await fetch(await urlFor(join(mediaDir, "level-1-composite-1.webm")));
    assert.equal(saved.headers.get("content-type"), "video/webm");
  });

  await t.test("requests without this run's token, other methods and bodies are refused", async () => {
    const path = encodeURIComponent(scenarioPath);
    assert.equal((await fetch(`${origin.origin}/${path}`)).status, 404);
    assert.equal((await fetch(`${origin.origin}/${"0".repeat(32)}/${path}`)).status, 404);
    assert.equal((await fetch(`${origin.origin}/${token}/${path}`, { method: "POST" })).status, 405);
    assert.equal((await fetch(`${origin.origin}/${token}/${path}`, { method: "POST", body: "x" })).status, 413);
  });
});

test("the page uploads a client's media file; other origins, other tokens and bad names are refused", async (t) => {
  const base = (await convertFileSrc(app.session, "/")).slice(0, -encodeURIComponent("/").length);
  const folder = join(app.appDataDir, "patients", "upload-client");
  const upload = (request, bytes) =>
    app.session.executeAsync(
      `const [request, bytes, done] = arguments;
       window.__PARLIVO_SHELL__.uploadMedia(request, new Blob([new Uint8Array(bytes)]))
         .then((path) => done({ path }), (error) => done({ error }));`,
      request,
      bytes,
    );
  const request = { patientId: "upload-client", levelId: 4, kind: "composite", mimeType: "video/webm;codecs=vp8,opus" };

  await t.test("the bytes land under the command's name and the answer is the path", async () => {
    const bytes = [0, 255, 16, 10, 13, 0x1a];
    const { path, error } = await upload(request, bytes);
    assert.equal(error, undefined, error);
    assert.match(path, new RegExp(`^${folder}/level-4-composite-\\d+\\.webm$`));
    assert.deepEqual([...readFileSync(path)], bytes);
  });

  await t.test("bad names are refused with the command's texts, and no file is written", async () => {
    const before = readdirSync(folder).sort();
    assert.deepEqual(await upload({ ...request, kind: "Composite" }, [1]), { error: "Unsupported patient video kind" });
    assert.deepEqual(await upload({ ...request, patientId: "../outside" }, [1]), { error: "Unsupported patient id" });
    assert.deepEqual(await upload({ ...request, levelId: "1.5" }, [1]), { error: "Invalid media upload: not a whole number: `levelId`" });
    assert.deepEqual(readdirSync(folder).sort(), before);
    assert.equal(existsSync(join(app.appDataDir, "outside")), false);
  });

  await t.test("only this run's token and the page's origin may upload", async () => {
    const query = "upload?patientId=upload-client&levelId=1&kind=composite&mimeType=video%2Fmp4";
    const put = (url, origin) => fetch(url, { method: "PUT", body: "x", headers: origin ? { Origin: origin } : {} });
    const cases = [
      [`${new URL(base).origin}/${query}`, "parlivo://app", 404],
      [`${new URL(base).origin}/${"0".repeat(32)}/${query}`, "parlivo://app", 404],
      [`${base}${query}`, "http://evil.example", 403],
      [`${base}${query}`, undefined, 403],
      [`${base}${query}`, "parlivo://app", 201],
    ];
    for (const [url, origin, status] of cases) {
      const response = await put(url, origin);
      assert.equal(response.status, status, `${url} from ${origin}`);
      assert.equal(response.headers.get("access-control-allow-origin"), "parlivo://app");
      await response.arrayBuffer();
    }
    const preflight = (origin, method) =>
      fetch(`${base}${query}`, {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": method, "Access-Control-Request-Headers": "content-type" },
      });
    const allowed = await preflight("parlivo://app", "PUT");
    assert.equal(allowed.status, 204);
    assert.equal(allowed.headers.get("access-control-allow-methods"), "PUT");
    assert.equal((await preflight("http://evil.example", "PUT")).status, 403);
    assert.equal((await preflight("parlivo://app", "DELETE")).status, 403);
  });

  await t.test("a body cut off by a dropped connection leaves no file, not even a temporary one", async () => {
    const before = readdirSync(folder).sort();
    const url = new URL(`${base}upload?patientId=upload-client&levelId=5&kind=composite&mimeType=video%2Fmp4`);
    const socket = connect(Number(url.port), "127.0.0.1");
    await once(socket, "connect");
    socket.write(`PUT ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\nOrigin: parlivo://app\r\nContent-Length: 1000000\r\n\r\n`);
    socket.write(Buffer.alloc(300000, 7));
    await sleep(300);
    // Under way: the bytes so far sit in a hidden temporary file.
    assert.equal(readdirSync(folder).filter((name) => !before.includes(name) && name.startsWith(".")).length, 1);
    socket.destroy();
    await sleep(300);
    assert.deepEqual(readdirSync(folder).sort(), before);
  });
});
