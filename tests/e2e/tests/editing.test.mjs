import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startApp } from "../app-session.mjs";

const CONTROL = "\uE009";
const RELEASE = "\uE000";

let app;
before(async () => {
  app = await startApp();
});
after(() => app.stop());

test("select all, copy, cut and paste shortcuts act on the page's text fields", async () => {
  const { session } = app;
  await session.execute(`
    for (const id of ["e2e-source", "e2e-target"]) {
      const field = document.createElement("input");
      field.id = id;
      document.body.prepend(field);
    }`);
  const source = await session.findElement("#e2e-source");
  const target = await session.findElement("#e2e-target");

  await session.sendKeys(source, "practice words");
  await session.sendKeys(source, `${CONTROL}ac${RELEASE}`);
  await session.sendKeys(target, `${CONTROL}v${RELEASE}`);
  await session.sendKeys(source, `${CONTROL}ax${RELEASE}`);

  const values = await session.execute(
    "return [document.getElementById('e2e-source').value, document.getElementById('e2e-target').value];",
  );
  assert.deepEqual(values, ["", "practice words"]);
});
