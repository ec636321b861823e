// What the end-to-end tests see and do on the X display itself, outside the page: native
// windows by title, and keys pressed as a keyboard would.
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const keysScript = join(dirname(fileURLToPath(import.meta.url)), "x11-keys.py");

// Presses a chord such as ["Control_L", "q"]; `at` puts the pointer, and with it the focus on a
// display without a window manager, over that point first.
export function pressKeys(chord, { at } = {}) {
  execFileSync("python3", [keysScript, ...(at ? [`--at=${Math.round(at.x)},${Math.round(at.y)}`] : []), ...chord]);
}

// The mapped top-level window whose title is `title`, with its geometry, or null.
export function findWindow(title) {
  const tree = windowTree();
  for (const line of tree.split("\n")) {
    const match = line.match(/^\s+0x[0-9a-f]+ "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
    if (match?.[1] === title) {
      const [width, height, x, y] = match.slice(2).map(Number);
      return { width, height, x, y };
    }
  }
  return null;
}

// xwininfo gives up with "Can't query window tree" when a window closes while it walks the
// tree, as dialogs and the page's own windows do; a walk a moment later sees the settled tree.
function windowTree(attempts = 5) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      if (attempt === attempts) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
}
