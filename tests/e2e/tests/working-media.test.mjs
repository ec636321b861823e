// The take's native road through the real bridge: the response uploaded into the working folder,
// the composition as a background job with its events, the save by rename, the discard, and
// their refusals with their texts.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { invoke, startApp } from "../app-session.mjs";
import { finishedJob, listenForJobs, uploadWorkingMedia } from "../jobs.mjs";

const PATIENT = "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c";

let app;
let scratch;
let workingFolder;
before(async () => {
  app = await startApp();
  workingFolder = join(app.appDataDir, ".working");
  scratch = mkdtempSync(join(tmpdir(), "parlivo-working-"));
  await listenForJobs(app.session);
});
after(async () => {
  await app.stop();
  rmSync(scratch, { recursive: true, force: true });
});

// A response as the page's recorder makes one: VP8 and Opus in WebM, with a tone throughout.
function responseBytes(seconds) {
  const path = join(scratch, `response-${seconds}.webm`);
  execFileSync("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=s=640x480:r=30:d=${seconds}`, "-f", "lavfi", "-i",
    `sine=frequency=440:sample_rate=48000:duration=${seconds}`, "-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", path,
  ]);
  return readFileSync(path);
}

const workingFiles = () => (existsSync(workingFolder) ? readdirSync(workingFolder).sort() : []);

test("a response uploaded to the working folder becomes a combined video and poster, saved by rename", async () => {
  const upload = await uploadWorkingMedia(app.session, responseBytes(2));
  assert.equal(upload.ok, true, upload.error);
  const responsePath = upload.value;
  assert.match(responsePath, /\/\.working\/response-[0-9a-f-]{36}\.webm$/);
  assert.equal(statSync(workingFolder).mode & 0o777, 0o700);

  const started = await invoke(app.session, "compose_combined_video", { scenarioFile: "level1.mp4", responsePath });
  assert.equal(started.ok, true, started.error);
  const { events, finished } = await finishedJob(app.session, started.value.job);
  assert.equal(finished.ok, true, JSON.stringify(finished));
  const { videoPath, posterPath, mimeType, frames } = finished.value;
  assert.equal(mimeType, "video/webm;codecs=vp8,opus");
  assert.deepEqual(workingFiles(), [posterPath, responsePath, videoPath].map((path) => path.split("/").pop()).sort());

  // Progress counts frames up to the whole, against one total.
  const progress = events.filter((event) => event.type === "parlivo:job-progress").map((event) => event.detail);
  assert.ok(progress.length >= 2, JSON.stringify(progress));
  assert.ok(progress.every((step) => step.total === frames), JSON.stringify(progress));
  assert.deepEqual(progress.map((step) => step.done), progress.map((step) => step.done).sort((a, b) => a - b));
  assert.equal(progress.at(-1).done, frames);
  assert.equal(events.at(-1).type, "parlivo:job-finished");

  // The preview plays the working file through the media server.
  const served = await app.session.executeAsync(
    `const [path, done] = arguments;
     fetch(window.__PARLIVO_SHELL__.convertFileSrc(path)).then((answer) => answer.arrayBuffer().then((body) => done([answer.status, body.byteLength])));`,
    videoPath,
  );
  assert.deepEqual(served, [200, statSync(videoPath).size]);

  const request = { patientId: PATIENT, levelId: 1, kind: "composite", mimeType, workingPath: videoPath };
  const savedVideo = await invoke(app.session, "save_working_media", request);
  const savedPoster = await invoke(app.session, "save_working_media", {
    ...request, kind: "composite-poster", mimeType: "image/png", workingPath: posterPath,
  });
  assert.equal(savedVideo.ok, true, savedVideo.error);
  assert.match(savedVideo.value, new RegExp(`/patients/${PATIENT}/level-1-composite-\\d+\\.webm$`));
  assert.match(savedPoster.value, new RegExp(`/patients/${PATIENT}/level-1-composite-poster-\\d+\\.png$`));
  assert.equal(existsSync(videoPath), false);
  assert.equal(statSync(savedVideo.value).size, served[1]);

  // The same file cannot be saved twice; a path outside the working folder is refused.
  assert.deepEqual(await invoke(app.session, "save_working_media", request), {
    ok: false, error: "Could not save recording: No such file or directory", errorType: "string",
  });
  assert.deepEqual(await invoke(app.session, "save_working_media", { ...request, workingPath: savedVideo.value }), {
    ok: false, error: "Refused to save a file from outside the working media folder.", errorType: "string",
  });

  assert.deepEqual(await invoke(app.session, "discard_working_media"), { ok: true, value: null });
  assert.deepEqual(workingFiles(), []);
});

test("compositions that cannot start, or fail on the way, say so in the clinician's words", async (t) => {
  const upload = await uploadWorkingMedia(app.session, Buffer.from("not a video at all"));
  assert.equal(upload.ok, true, upload.error);

  await t.test("refusals before a job starts", async () => {
    for (const [args, error] of [
      [{ scenarioFile: "../level1.mp4", responsePath: upload.value }, "Could not load the bundled scenario video."],
      [{ scenarioFile: "level1.mp4", responsePath: join(app.appDataDir, "desktop-state.json") }, "Could not read the local response video."],
      [{ scenarioFile: "level1.mp4" }, "invalid args `responsePath` for command `compose_combined_video`: missing key"],
    ]) {
      assert.deepEqual(await invoke(app.session, "compose_combined_video", args), { ok: false, error, errorType: "string" });
    }
  });

  await t.test("a response that cannot be decoded fails its job with the finished sentence and a cause", async () => {
    const started = await invoke(app.session, "compose_combined_video", { scenarioFile: "level1.mp4", responsePath: upload.value });
    assert.equal(started.ok, true, started.error);
    const { finished } = await finishedJob(app.session, started.value.job);
    assert.equal(finished.ok, false);
    assert.equal(finished.error, "Could not read the local response video.");
    assert.ok(finished.cause.length > 0, JSON.stringify(finished));
    assert.deepEqual(workingFiles(), [upload.value.split("/").pop()], "a failed composition leaves no file");
  });

  await t.test("an upload that names no destination is refused with its text", async () => {
    const refused = await app.session.executeAsync(
      `const done = arguments[0];
       const url = window.__PARLIVO_SHELL__.convertFileSrc("/").replace(/%2F$/, "upload?working=poster");
       fetch(url, { method: "PUT", headers: { "Content-Type": "application/octet-stream" }, body: "x" })
         .then((answer) => answer.text().then((text) => done([answer.status, text])));`,
    );
    assert.deepEqual(refused, [400, "Invalid media upload: missing `patientId`"]);
  });
});

test("discarding the take, or a new page, cancels a running composition and leaves no file behind", async (t) => {
  const long = responseBytes(20);
  const discard = async (job) => {
    assert.deepEqual(await invoke(app.session, "discard_working_media"), { ok: true, value: null });
    const { finished } = await finishedJob(app.session, job);
    assert.deepEqual(finished, { job, ok: false, cancelled: true, error: "Cancelled." });
  };
  const reload = async () => {
    await app.session.execute("setTimeout(() => location.reload(), 0);");
    await app.page.waitFor(
      () => app.session.execute("return document.readyState === 'complete' && !window.__jobEvents && !!window.__PARLIVO_SHELL__;").catch(() => false),
      "the reloaded page",
    );
  };
  for (const [name, end] of [
    ["discard_working_media", discard],
    ["a reload of the page", reload],
  ]) {
    await t.test(name, async () => {
      const upload = await uploadWorkingMedia(app.session, long);
      assert.equal(upload.ok, true, upload.error);
      const started = await invoke(app.session, "compose_combined_video", { scenarioFile: "level1.mp4", responsePath: upload.value });
      assert.equal(started.ok, true, started.error);
      // Running: its first frames are done, and the window still answers.
      await app.page.waitFor(() => app.session.execute("return window.__jobEvents.some((event) => event.detail.job === arguments[0] && event.detail.done > 0);", started.value.job), "progress");
      await end(started.value.job);
      await app.page.waitFor(() => workingFiles().length === 0, "an empty working folder");
      await sleep(500);
      assert.deepEqual(workingFiles(), [], "nothing appears after the job was cancelled");
      await listenForJobs(app.session);
    });
  }
});
