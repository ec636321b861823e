import { shellFileSourceConverter } from "./shell";

/**
 * Stored media references are either web addresses (kept as they are) or local file paths,
 * which only become loadable through the shell's file-source converter.
 */

const WEB_ADDRESS_PREFIXES = ["http:", "https:", "blob:", "data:"] as const;

function isWebAddress(value: string): boolean {
  return WEB_ADDRESS_PREFIXES.some((prefix) => value.startsWith(prefix));
}

export function normalizeMediaPath(path: string): string {
  return isWebAddress(path) ? path : path.replace(/[\\/]+/g, "/");
}

export function joinMediaPath(...parts: ReadonlyArray<string | null | undefined>): string {
  const kept = parts.filter((part): part is string => typeof part === "string" && part.length > 0);
  const [first, ...rest] = kept;
  if (first === undefined) return "";
  // A Windows-style first part decides the separator for the whole result.
  const backslash = first.includes("\\");
  const separator = backslash ? "\\" : "/";
  const trailing = backslash ? /[\\/]+$/ : /\/+$/;
  const leading = backslash ? /^[\\/]+/ : /^\/+/;
  return [
    first.replace(trailing, ""),
    ...rest.map((part) => part.replace(leading, "").replace(trailing, "")),
  ].join(separator);
}

const DRIVE_LETTER_PATH = /^[A-Za-z]:[\\/]/;

export function toFileUrl(path: string): string {
  const convert = shellFileSourceConverter();
  if (convert) return convert(path);
  if (DRIVE_LETTER_PATH.test(path)) return `file:///${encodeURI(path.replace(/\\/g, "/"))}`;
  return normalizeMediaPath(path);
}

export function toMediaUrl(value: string | null | undefined): string | null {
  if (!value) return null;
  return isWebAddress(value) ? value : toFileUrl(value);
}
