import { describe, expect, it } from "vitest";
import { blobToBase64 } from "./blob-to-base64";

describe("blobToBase64", () => {
  const allBytes = Uint8Array.from({ length: 256 }, (_, index) => index);

  it.each<[string, Blob, string]>([
    ["an empty blob", new Blob([]), ""],
    ["one byte, padded twice", new Blob(["a"]), "YQ=="],
    ["two bytes, padded once", new Blob(["ab"]), "YWI="],
    ["three bytes, unpadded", new Blob(["abc"]), "YWJj"],
    ["every byte value", new Blob([allBytes]), btoa(String.fromCharCode(...allBytes))],
    ["a blob whose type holds a comma", new Blob(["abc"], { type: "video/webm;codecs=vp8,opus" }), "YWJj"],
  ])("encodes %s", async (_label, blob, expected) => {
    expect(await blobToBase64(blob)).toBe(expected);
  });
});
