import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { convertFileSrc, removeHome, startApp } from "../app-session.mjs";

const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-site-data-"));
after(() => removeHome(home));

test("site data is kept between runs, in a folder the media server never serves", async () => {
  const first = await startApp({ home });
  await first.session.execute("localStorage.setItem('plv-e2e-probe', 'kept');");
  await first.stop();

  const second = await startApp({ home });
  try {
    assert.equal(await second.session.execute("return localStorage.getItem('plv-e2e-probe');"), "kept");
    const siteData = readdirSync(join(second.appDataDir, ".webview"), { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
    assert.ok(siteData.length > 0, "site data lives in the hidden .webview folder");

    // A client's file beside it is served, so a refusal is the folder's own.
    const clientFile = join(second.appDataDir, "patients", "site-data-client", "level-1-composite-1.webm");
    mkdirSync(join(clientFile, ".."), { recursive: true });
    writeFileSync(clientFile, "webm");
    assert.equal((await fetch(await convertFileSrc(second.session, clientFile))).status, 200);
    for (const path of siteData) {
      assert.equal((await fetch(await convertFileSrc(second.session, path))).status, 403, path);
    }
  } finally {
    await second.stop();
  }
});
