// The whole road with the keyboard alone, as real key presses on the display: create a client,
// open it, open a scenario, record, stop, combine, save, and delete the saved video through its
// dialog, which Escape closes as Cancel does. WebDriver only reads the page here.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startApp } from "../app-session.mjs";
import { COMBINED_READY, SAVED, statusIs } from "../recording-road.mjs";
import { DIALOG } from "../page.mjs";
import { pressKeys } from "../x11.mjs";

const CLIENT = "Kim Keys";

let app;
let page;
before(async () => {
  app = await startApp();
  page = app.page;
});
after(() => app.stop());

// What a screen reader would call the focused element: its label, else its text.
const focused = () =>
  app.session.execute(`const element = document.activeElement;
    if (!element || element === document.body) return null;
    return element.getAttribute("aria-label") || element.textContent.trim() || element.tagName.toLowerCase();`);

// Tabs forward (or back) until the element named `name` has the focus.
async function tabTo(name, { back = false, limit = 80 } = {}) {
  for (let presses = 0; presses <= limit; presses += 1) {
    if ((await focused()) === name) return;
    pressKeys(back ? ["Shift_L", "Tab"] : ["Tab"]);
  }
  throw new Error(`${limit} presses of Tab never reached "${name}"; focus is on "${await focused()}"`);
}

function typeText(text) {
  for (const character of text) {
    if (character === " ") pressKeys(["space"]);
    else if (character !== character.toLowerCase()) pressKeys(["Shift_L", character.toLowerCase()]);
    else pressKeys([character]);
  }
}

// The focus moves on by itself when a step replaces the button that had it.
const focusMovesTo = (name) => page.waitFor(async () => (await focused()) === name, `focus on "${name}"`);

test("the road from a new client to a deleted saved video works with the keyboard alone", async () => {
  await page.find("//input[@placeholder='Client name']");
  await tabTo("Client name");
  typeText(CLIENT);
  await tabTo("Create client");
  pressKeys(["Return"]);
  await page.find(`//strong[normalize-space()="${CLIENT}"]`);
  await tabTo("Open client");
  pressKeys(["Return"]);
  await page.find("//p[normalize-space()='Client workspace']");

  await tabTo("Open");
  pressKeys(["Return"]);
  await page.find("//h2[normalize-space()='Video 1: Ice Cream Order']");
  await tabTo("Ready to record");
  pressKeys(["Return"]);
  await statusIs(page, `Camera is ready for ${CLIENT}. Start recording when the person is in frame.`);
  await focusMovesTo("Start recording");
  pressKeys(["Return"]);
  await statusIs(page, `Recording a local response for ${CLIENT}...`);
  await focusMovesTo("Stop recording");
  await sleep(1500);
  pressKeys(["Return"]);
  await statusIs(page, "Recorded a local response for Video 1. Save it to this client's folder when ready.");
  await focusMovesTo("Combine Videos");
  pressKeys(["Return"]);
  await statusIs(page, COMBINED_READY, 60000);
  await focusMovesTo("Save Combo");
  pressKeys(["Return"]);
  await statusIs(page, SAVED, 20000);

  await tabTo("Back to video selection");
  pressKeys(["Return"]);
  await tabTo("Watch Recorded Videos");
  pressKeys(["Return"]);
  await tabTo("Delete");
  pressKeys(["Return"]);
  await page.find(DIALOG);
  assert.equal(await focused(), "Cancel");
  pressKeys(["Escape"]);
  await page.waitUntilGone(DIALOG);
  assert.equal(await focused(), "Delete", "focus is back on what opened the dialog");

  pressKeys(["Return"]);
  await page.find(DIALOG);
  pressKeys(["Shift_L", "Tab"]);
  await focusMovesTo("Yes, delete video");
  pressKeys(["Return"]);
  await page.waitUntilGone(DIALOG);
  await page.find("//*[contains(@class,'status-count-line')][normalize-space()='0 videos completed']");
});
