// Which folders and files below a folder are not private to the user (0700 and 0600).
import { lstatSync, readdirSync } from "node:fs";
import { join } from "node:path";

export function notPrivate(folder) {
  const found = [];
  const visit = (path) => {
    const info = lstatSync(path);
    if (info.isSymbolicLink()) return;
    const mode = info.mode & 0o7777;
    const expected = info.isDirectory() ? 0o700 : 0o600;
    if (mode !== expected) found.push(`${path} ${mode.toString(8)}`);
    if (info.isDirectory()) for (const name of readdirSync(path)) visit(join(path, name));
  };
  visit(folder);
  return found;
}
