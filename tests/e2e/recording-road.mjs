// The steps of the recording road through the real interface, for the tests that walk it.
import { setTimeout as sleep } from "node:timers/promises";
import { button, byText, clientCard, scenarioCard } from "./page.mjs";

export const DETAIL = "//section[contains(@class,'detail-screen-active')]";
export const detailButton = (label) => button(label, DETAIL);

// Waits until the level detail's status line reads `text`.
export const statusIs = (page, text, timeoutMs) => page.find(`${DETAIL}//p[${byText(text)}]`, timeoutMs);

export const COMBINED_READY = "Combined video ready. Save it into the client's folder when ready.";
export const SAVING = "Saving combined video to client media folder...";
export const SAVED = "Combined video saved to this client's media folder.";

export async function createAndOpenClient(page, name) {
  await page.type("//input[@placeholder='Client name']", name);
  await page.click(button("Create client"));
  await page.click(button("Open client", clientCard(name)));
}

export const openScenario = (page, title) => page.click(button("Open", scenarioCard(title)));

// Opens the camera, records for `seconds` and waits until the response is there.
export async function recordResponse(page, { client, levelId, seconds }) {
  await page.click(detailButton("Ready to record"));
  await statusIs(page, `Camera is ready for ${client}. Start recording when the person is in frame.`);
  await page.click(detailButton("Start recording"));
  await statusIs(page, `Recording a local response for ${client}...`);
  await sleep(seconds * 1000);
  await page.click(detailButton("Stop recording"));
  await statusIs(page, `Recorded a local response for Video ${levelId}. Save it to this client's folder when ready.`);
}

// Combines scenario and response in real time and waits until the combined video is ready.
export async function combine(page) {
  await page.click(detailButton("Combine Videos"));
  await statusIs(page, COMBINED_READY, 60000);
}
