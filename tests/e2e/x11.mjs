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
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  for (const line of tree.split("\n")) {
    const match = line.match(/^\s+0x[0-9a-f]+ "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
    if (match?.[1] === title) {
      const [width, height, x, y] = match.slice(2).map(Number);
      return { width, height, x, y };
    }
  }
  return null;
}
