// The screens in the real window: client management, the workspace's library and the dialogs,
// driven by WebDriver clicks and typing, with the state file checked on disk after every step.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "../app-session.mjs";
import { DIALOG, button, byText, clientCard, scenarioCard } from "../page.mjs";

let app;
let page;
before(async () => {
  app = await startApp();
  page = app.page;
});
after(() => app.stop());

const pageText = (selector) =>
  app.session.execute("const el = document.querySelector(arguments[0]); return el && el.textContent;", selector);
const rootClass = () => app.session.execute("return document.querySelector('#root > div').className;");
const libraryLine = () =>
  app.session.execute("return [...document.querySelectorAll('p.muted')].map((p) => p.textContent).find((t) => t.startsWith('Showing'));");

const stateFilePath = () => join(app.appDataDir, "desktop-state.json");
const readState = () => (existsSync(stateFilePath()) ? JSON.parse(readFileSync(stateFilePath(), "utf8")) : null);

/** Saves are asynchronous: wait until the file on disk satisfies `check`, then return it. */
function stateWhere(check, what) {
  return page.waitFor(() => {
    const state = readState();
    return state && check(state) ? state : null;
  }, `the state file to show ${what}`);
}

const names = (state) => state.patients.map((patient) => patient.name);

test("clients are created, edited, opened, browsed and deleted, and the state file follows", async (t) => {
  await page.find(`//h1[${byText("Clinician Edition")}]`);
  let ids;

  await t.test("two clients are created, the newest first, with trimmed names", async () => {
    assert.equal(readState(), null, "nothing is saved before the first change");
    await page.type(`//input[@placeholder="Client name"]`, "  Ana  ");
    await page.type(`//textarea[@placeholder="Notes"]`, "likes trains");
    await page.click(button("Create client"));
    await stateWhere((state) => state.patients.length === 1, "one client");
    await page.type(`//input[@placeholder="Client name"]`, "Ben");
    await page.click(button("Create client"));
    const state = await stateWhere((s) => s.patients.length === 2, "two clients");
    assert.deepEqual(names(state), ["Ben", "Ana"]);
    assert.equal(state.patients[1].notes, "likes trains");
    ids = Object.fromEntries(state.patients.map((patient) => [patient.name, patient.id]));
  });

  await t.test("editing a client renames it in place and keeps its id", async () => {
    await page.click(button("Edit", clientCard("Ana")));
    await page.type(`//input[@placeholder="Client name"]`, "Ana Lopez");
    await page.click(button("Save changes"));
    const state = await stateWhere((s) => names(s).includes("Ana Lopez"), "the new name");
    assert.deepEqual(names(state), ["Ben", "Ana Lopez"]);
    assert.equal(state.patients[1].id, ids.Ana);
    assert.equal(await app.session.execute("return document.querySelector('input[placeholder=\"Client name\"]').value;"), "");
  });

  await t.test("opening a client saves it as active and shows its workspace", async () => {
    await page.click(button("Open client", clientCard("Ben")));
    const state = await stateWhere((s) => s.activePatientId === ids.Ben, "Ben active");
    assert.equal(state.patients.length, 2);
    assert.equal(await rootClass(), "desktop-shell workspace-mode");
    assert.equal(await pageText(".workspace-topbar h2"), "Ben");
    await page.waitFor(() => existsSync(join(app.appDataDir, "patients", ids.Ben)), "Ben's media folder");
  });

  await t.test("filters and search narrow the library without saving anything", async () => {
    const before = readFileSync(stateFilePath(), "utf8");
    assert.equal(await libraryLine(), "Showing 100 of 100 not-done videos");
    await page.click(`//label[${byText("Speaker")}]/following-sibling::select/option[@value="Teen Peer"]`);
    await page.waitFor(async () => (await libraryLine()) === "Showing 3 of 100 not-done videos", "the speaker filter");
    await page.type(`//input[@placeholder="Search title, prompt, or setting"]`, "HOOPS");
    await page.waitFor(async () => (await libraryLine()) === "Showing 1 of 100 not-done videos", "the search");
    assert.equal(readFileSync(stateFilePath(), "utf8"), before);
  });

  await t.test("a scenario opens in detail mode and the library comes back", async () => {
    await page.click(button("Open", scenarioCard("Shoot Some Hoops")));
    await page.waitFor(async () => (await rootClass()) === "desktop-shell detail-mode workspace-mode", "detail mode");
    assert.ok((await pageText(".detail-screen-active")).includes("Shoot Some Hoops"));
    await page.click(button("Back to video selection"));
    await page.waitFor(async () => (await rootClass()) === "desktop-shell workspace-mode", "the library");
    assert.equal(await libraryLine(), "Showing 1 of 100 not-done videos");
  });

  await t.test("Main Menu closes the workspace and saves no active client", async () => {
    await page.click(button("Main Menu"));
    await stateWhere((s) => s.activePatientId === null, "no active client");
    assert.equal(await rootClass(), "desktop-shell");
  });

  await t.test("a client is deleted only after the dialog's confirmation", async () => {
    await page.click(button("Delete", clientCard("Ana Lopez")));
    assert.equal(await pageText(".confirm-overlay h2"), "Delete Ana Lopez?");
    await page.click(button("Cancel", DIALOG));
    assert.equal(await pageText(".confirm-overlay"), null);
    assert.deepEqual(names(readState()), ["Ben", "Ana Lopez"]);

    await page.click(button("Delete", clientCard("Ana Lopez")));
    await page.click(button("Yes, delete client"));
    const state = await stateWhere((s) => s.patients.length === 1, "one client left");
    assert.deepEqual(names(state), ["Ben"]);
    assert.equal(await pageText(".confirm-overlay"), null);
  });
});
