import assert from "node:assert/strict";
import { mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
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

  await t.test("requests without this run's token, or other methods, are refused", async () => {
    const path = encodeURIComponent(scenarioPath);
    assert.equal((await fetch(`${origin.origin}/${path}`)).status, 404);
    assert.equal((await fetch(`${origin.origin}/${"0".repeat(32)}/${path}`)).status, 404);
    assert.equal((await fetch(`${origin.origin}/${token}/${path}`, { method: "POST", body: "x" })).status, 405);
  });
});
