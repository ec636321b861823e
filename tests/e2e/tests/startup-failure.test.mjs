import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { binary } from "../app-session.mjs";

test("an app that cannot be built reports the cause and exits with 101", () => {
  const home = mkdtempSync(join(tmpdir(), "parlivo-e2e-nodisplay-"));
  try {
    const env = { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, "data") };
    const run = spawnSync(binary, [], { env, encoding: "utf8", timeout: 20000 });
    assert.equal(run.status, 101, run.stderr);
    assert.match(run.stderr, /^error while running Parlivo Desktop: cannot open the display\n$/);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
