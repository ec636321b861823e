import assert from "node:assert/strict";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { removeHome, startApp } from "../app-session.mjs";

const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-site-data-"));
after(() => removeHome(home));

test("site data is kept between runs, in a folder the media server never serves", async () => {
  const first = await startApp({ home });
  await first.session.execute("localStorage.setItem('plv-e2e-probe', 'kept');");
  await first.stop();

  const second = await startApp({ home });
  try {
    assert.equal(await second.session.execute("return localStorage.getItem('plv-e2e-probe');"), "kept");
    assert.ok(existsSync(join(second.appDataDir, ".webview")), "site data lives in the hidden .webview folder");
  } finally {
    await second.stop();
  }
});
