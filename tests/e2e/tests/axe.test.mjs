// Every screen, phase of a take and dialog of the real app, held to no serious or critical axe-core
// violation.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startApp } from "../app-session.mjs";
import { seriousViolations } from "../axe.mjs";
import { DIALOG, button, clientCard, scenarioCard } from "../page.mjs";
import { COMBINED_READY, DETAIL, SAVED, createAndOpenClient, detailButton, openScenario, statusIs } from "../recording-road.mjs";

const CLIENT = "Ana Axe";

let app;
let page;
before(async () => {
  app = await startApp();
  page = app.page;
});
after(() => app.stop());

test("axe finds no serious or critical violation on any screen, phase of a take or dialog", async () => {
  const found = [];
  const check = async (name) => {
    const violations = await seriousViolations(app.session);
    console.log(`${name}: ${violations.length === 0 ? "clean" : violations.join("; ")}`);
    if (violations.length > 0) found.push(`${name}: ${violations.join("; ")}`);
  };

  await page.find("//input[@placeholder='Client name']");
  await check("client management without clients");
  await createAndOpenClient(page, CLIENT);
  await check("client workspace");
  await page.click(button("Main Menu"));
  await page.click(button("Delete", clientCard(CLIENT)));
  await page.find(DIALOG);
  await check("client deletion dialog");
  await page.click(button("Cancel", DIALOG));
  await page.click(button("Open client", clientCard(CLIENT)));

  await openScenario(page, "Ice Cream Order");
  await check("level detail, idle");
  await page.click(detailButton("Ready to record"));
  await statusIs(page, `Camera is ready for ${CLIENT}. Start recording when the person is in frame.`);
  await page.find(`${DETAIL}//select/option`);
  await check("level detail, camera ready");
  await page.click(`${DETAIL}//label[normalize-space()='Count down 3-2-1 before recording']/input`);
  await page.click(detailButton("Start recording"));
  await page.find(`${DETAIL}//div[contains(@class,'countdown')]`);
  await check("level detail, counting down");
  await statusIs(page, `Recording a local response for ${CLIENT}...`, 15000);
  await check("level detail, recording");
  await sleep(1500);
  await page.click(detailButton("Stop recording"));
  await statusIs(page, "Recorded a local response for Video 1. Save it to this client's folder when ready.");
  await check("level detail, response recorded");
  await page.click(detailButton("Combine Videos"));
  await statusIs(page, COMBINED_READY, 60000);
  await check("level detail, combined");
  await page.click(detailButton("Save Combo"));
  await statusIs(page, SAVED, 20000);
  await check("level detail, saved");
  await page.click(detailButton("Watch Video"));
  await page.find(DIALOG);
  await check("playback dialog");
  await page.click(button("Close", DIALOG));
  // A native save is quick enough for the celebration to outlast the steps above; it covers the page.
  await page.waitUntilGone("//div[contains(@class,'save-celebration')]", 6000);

  await page.click(detailButton("Back to video selection"));
  await page.click(button("Watch Recorded Videos"));
  await page.click(button("Delete", scenarioCard("Ice Cream Order")));
  await page.find(DIALOG);
  await check("video deletion dialog");
  await page.click(button("Cancel", DIALOG));

  assert.deepEqual(found, []);
});
