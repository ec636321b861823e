// Export, backup and restore in the real app, with its file dialogs answered by path (the dev
// build reads the answer from a file): the folders and archives they write, and the workspace
// that a restore leaves.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  appDataDirIn,
  appEnvironment,
  dialogAnswerFileIn,
  removeHome,
  startApp,
  startBrowserSession,
} from "../app-session.mjs";
import { DIALOG, button, byText, clientCard } from "../page.mjs";

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const samples = join(repo, "public", "assets");
const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const ANA = "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c";
const BEN = "0b7d9c1e-2f3a-4b5c-8d6e-7f8091a2b3c4";

const scratch = mkdtempSync(join(tmpdir(), "parlivo-e2e-transfers-"));
after(() => removeHome(scratch));

const freshHome = (name) => {
  const home = join(scratch, name);
  mkdirSync(home, { recursive: true });
  return home;
};

// A data folder in `home` holding Ana Test, who has saved levels 12 and 3 (the sample scenario
// videos and thumbnails stand in for combined videos and posters), and a device identifier.
function seedWorkspace(home) {
  const data = appDataDirIn(home);
  const folder = join(data, "patients", ANA);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const progress = [
    [12, "2026-03-01T10:00:00.000Z"],
    [3, "2026-03-02T10:00:00.000Z"],
  ].map(([level, practisedAt], index) => {
    const video = join(folder, `level-${level}-composite-176000000${index}.mp4`);
    const poster = join(folder, `level-${level}-composite-poster-176000000${index}.png`);
    copyFileSync(join(samples, "scenarios", `level${level}.mp4`), video);
    copyFileSync(join(samples, "scenario-thumbs", `level${level}.png`), poster);
    return {
      patientId: ANA,
      levelId: level,
      completed: true,
      lastPracticedAt: practisedAt,
      recordingPath: null,
      recordingMimeType: null,
      compositePath: video,
      compositeMimeType: "video/mp4",
      compositePosterPath: poster,
    };
  });
  const state = {
    patients: [{ id: ANA, name: "Ana Test", age: "7", notes: "Likes trains", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" }],
    progress,
    activePatientId: null,
    settings: { shareAnonymousUsageData: false },
  };
  writeFileSync(join(data, "desktop-state.json"), JSON.stringify(state, null, 2), { mode: 0o600 });
  writeFileSync(join(data, "device-uuid.txt"), "11111111-2222-4333-8444-555555555555", { mode: 0o600 });
  return state;
}

const answerDialogs = (home, path) => writeFileSync(dialogAnswerFileIn(home), path);

// Every media file of a data folder, by its path inside the media root, with its bytes.
function mediaOf(data) {
  const files = {};
  const root = join(data, "patients");
  for (const client of existsSync(root) ? readdirSync(root) : []) {
    for (const name of readdirSync(join(root, client))) files[`${client}/${name}`] = readFileSync(join(root, client, name));
  }
  return files;
}

const noticeSays = (page, role, text) => page.find(`//section[@role='${role}'][.//p[${byText(text)}]]`, 30000);

function today() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

// A folder nothing can be written into: a read-only file system when this runs as root (whom
// permissions do not stop), otherwise a folder without write permission. Returns how to undo it.
function readOnlyFolder(path) {
  mkdirSync(path, { recursive: true });
  if (process.getuid() === 0) {
    execFileSync("mount", ["-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", path]);
    return () => execFileSync("umount", [path]);
  }
  chmodSync(path, 0o555);
  return () => chmodSync(path, 0o755);
}

test("an export copies a client's two saved videos under readable names beside a report that opens offline", async () => {
  const home = freshHome("export");
  const state = seedWorkspace(home);
  const media = mediaOf(appDataDirIn(home));
  const destination = join(scratch, "exports");
  mkdirSync(destination);
  const app = await startApp({ home });
  const { page } = app;
  let undoReadOnly;
  try {
    await page.click(button("Open client", clientCard("Ana Test")));
    answerDialogs(home, destination);
    await page.click(button("Export…"));
    const folder = join(destination, `Ana Test - ${today()}`);
    await noticeSays(page, "status", `Ana Test's practice was exported to ${folder}.`);

    assert.deepEqual(readdirSync(destination), [`Ana Test - ${today()}`]);
    assert.deepEqual(readdirSync(folder).sort(), [
      "Video 12 - Favorite Movie.mp4",
      "Video 12 - Favorite Movie.png",
      "Video 3 - Thank You Moment.mp4",
      "Video 3 - Thank You Moment.png",
      "report.html",
    ]);
    assert.ok(readFileSync(join(folder, "Video 12 - Favorite Movie.mp4")).equals(readFileSync(state.progress[0].compositePath)));
    assert.ok(readFileSync(join(folder, "Video 3 - Thank You Moment.png")).equals(readFileSync(state.progress[1].compositePosterPath)));

    // The report in a plain web view of the same engine: its text, its two posters, nothing else loaded.
    const viewerHome = freshHome("viewer");
    const viewer = await startBrowserSession(appEnvironment(viewerHome), { binary: MINI_BROWSER, args: ["--automation"] });
    try {
      await viewer.session.navigateTo(pathToFileURL(join(folder, "report.html")).href);
      const report = await viewer.session.executeAsync(
        `const done = arguments[0];
         const images = [...document.images];
         Promise.all(images.map((image) => image.decode().catch(() => undefined))).then(() => done({
           text: document.body.innerText,
           images: images.map((image) => [image.getAttribute("src"), image.naturalWidth > 0]),
           scripts: document.scripts.length,
           loaded: performance.getEntriesByType("resource").map((entry) => entry.name),
         }));`,
      );
      for (const text of ["Ana Test", "Likes trains", "2 of 100 scenario videos done", "Favorite Movie", "Do you have a favorite movie?",
                          "Thank You Moment", "You are all set, have a great day!", "Video 1: Ice Cream Order"]) {
        assert.ok(report.text.includes(text), `the report reads ${JSON.stringify(text)}:\n${report.text}`);
      }
      assert.ok(report.text.indexOf("Favorite Movie") < report.text.indexOf("Thank You Moment"), "practised in order of practice");
      assert.deepEqual(report.images, [
        ["Video%2012%20-%20Favorite%20Movie.png", true],
        ["Video%203%20-%20Thank%20You%20Moment.png", true],
      ]);
      assert.equal(report.scripts, 0);
      assert.ok(report.loaded.every((url) => url.startsWith("file:")), `loaded ${report.loaded}`);
    } finally {
      await viewer.stop();
    }

    // A place that cannot be written: the reason, and no folder left behind.
    const locked = join(scratch, "locked");
    undoReadOnly = readOnlyFolder(locked);
    answerDialogs(home, locked);
    await page.click(button("Dismiss"));
    await page.click(button("Export…"));
    const reason = process.getuid() === 0 ? "Read-only file system" : "Permission denied";
    await noticeSays(page, "alert", `Could not export the client: that place cannot be written to (${reason})`);
    assert.deepEqual(readdirSync(locked), []);

    // Exporting is a copy: the client's media are as they were.
    assert.deepEqual(mediaOf(appDataDirIn(home)), media);
  } finally {
    undoReadOnly?.();
    await app.stop();
  }
});

test("a backup restores on another computer byte for byte; a damaged one is refused and a merge keeps both", async () => {
  const homeA = freshHome("computer-a");
  seedWorkspace(homeA);
  const archive = join(scratch, "backup.tar");
  const first = await startApp({ home: homeA });
  try {
    answerDialogs(homeA, archive);
    await first.page.click(button("Back up…"));
    await noticeSays(first.page, "status", `Backed up 1 client and 4 media files to ${archive}.`);
  } finally {
    await first.stop();
  }
  const entries = execFileSync("tar", ["-tf", archive]).toString().trim().split("\n");
  assert.deepEqual(entries, [
    "desktop-state.json",
    ...Object.keys(mediaOf(appDataDirIn(homeA))).sort().map((path) => `patients/${path}`),
    "manifest.json",
  ]);

  // A copy with one byte of a video changed, and the manifest still listing the old sum.
  const damaged = join(scratch, "damaged.tar");
  const bytes = readFileSync(archive);
  const video = bytes.indexOf(Buffer.from("ftyp"));  // inside the first MP4
  bytes[video] ^= 0xff;
  writeFileSync(damaged, bytes);

  const homeB = freshHome("computer-b");
  const second = await startApp({ home: homeB });
  const { page } = second;
  try {
    await page.type("//input[@placeholder='Client name']", "Ben Here");
    await page.click(button("Create client"));
    await page.find(clientCard("Ben Here"));
    const before = readFileSync(join(appDataDirIn(homeB), "desktop-state.json"));

    answerDialogs(homeB, damaged);
    await page.click(button("Restore…"));
    await page.click(button("Merge"));
    const firstVideo = entries.find((entry) => entry.endsWith(".mp4"));
    await noticeSays(page, "alert", `The backup is damaged: ${firstVideo} does not match its checksum`);
    assert.ok(readFileSync(join(appDataDirIn(homeB), "desktop-state.json")).equals(before));
    assert.deepEqual(mediaOf(appDataDirIn(homeB)), {});

    await page.click(button("Dismiss"));
    answerDialogs(homeB, archive);
    await page.click(button("Restore…"));
    await page.find(`${DIALOG}//h2[${byText("Replace or merge?")}]`);
    await page.click(button("Merge"));
    await noticeSays(page, "status", "The backup was restored. The workspace now holds 2 clients.");
    await page.find(`${clientCard("Ana Test")}//p[${byText("2 completed · " + (await localDate(page, "2026-03-02T10:00:00.000Z")))}]`);
    await page.find(clientCard("Ben Here"));

    // Every media file as it was on the first computer, named by this computer's data folder; the
    // device identifier is this computer's own.
    const dataB = appDataDirIn(homeB);
    assert.deepEqual(mediaOf(dataB), mediaOf(appDataDirIn(homeA)));
    const restored = JSON.parse(readFileSync(join(dataB, "desktop-state.json"), "utf8"));
    for (const record of restored.progress) assert.ok(record.compositePath.startsWith(join(dataB, "patients", ANA)), record.compositePath);
    assert.notEqual(readFileSync(join(dataB, "device-uuid.txt"), "utf8"), "11111111-2222-4333-8444-555555555555");

    // The page took over the restored state: its next save keeps all of it.
    await page.type("//input[@placeholder='Client name']", "Cy After");
    await page.click(button("Create client"));
    await page.find(clientCard("Cy After"));
    await page.waitFor(() => {
      const names = JSON.parse(readFileSync(join(dataB, "desktop-state.json"), "utf8")).patients.map((p) => p.name);
      return names.length === 3 && names.includes("Ana Test") && names.includes("Ben Here") && names;
    }, "the state file to hold all three clients");
  } finally {
    await second.stop();
  }
});

// The page's own short date for a timestamp, as the client list shows it.
const localDate = (page, iso) => page.session.execute("return new Date(arguments[0]).toLocaleDateString();", iso);
