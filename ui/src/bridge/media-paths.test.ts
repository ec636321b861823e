import { describe, expect, it } from "vitest";
import { installFakeShell } from "../testing/fake-shell";
import { joinMediaPath, normalizeMediaPath, toFileUrl, toMediaUrl } from "./media-paths";

describe("normalizeMediaPath", () => {
  it.each([
    ["C:\\Users\\\\ana//media\\/x.webm", "C:/Users/ana/media/x.webm"],
    ["/home//ana\\\\media/x.webm", "/home/ana/media/x.webm"],
    ["file:///tmp/a.mp4", "file:/tmp/a.mp4"],
    ["HTTPS://host//a", "HTTPS:/host/a"],
    [" ../a b/./c ", " ../a b/./c "],
    ["blob:http://127.0.0.1//x", "blob:http://127.0.0.1//x"],
    ["https://host//a\\b", "https://host//a\\b"],
    ["data:image/png;base64,a//b", "data:image/png;base64,a//b"],
  ])("%j -> %j", (input, expected) => {
    expect(normalizeMediaPath(input)).toBe(expected);
  });
});

describe("joinMediaPath", () => {
  it.each<[Array<string | null | undefined>, string]>([
    [["/media/", "/level1.mp4"], "/media/level1.mp4"],
    [["/media//", "//level1.mp4//"], "/media/level1.mp4"],
    [["C:\\media\\", "/sub\\", "\\level1.mp4"], "C:\\media\\sub\\level1.mp4"],
    [["C:\\media/", "a/b"], "C:\\media\\a/b"],
    [["/media", "sub\\"], "/media/sub\\"],
    [["/media\\", "x"], "/media\\x"],
    [["/", "level1.mp4"], "/level1.mp4"],
    [["/media", "/", "x"], "/media//x"],
    [[null, "", "/media/", undefined, "x"], "/media/x"],
    [["", null, undefined], ""],
    [[], ""],
  ])("%j -> %j", (parts, expected) => {
    expect(joinMediaPath(...parts)).toBe(expected);
  });
});

describe("toMediaUrl without the shell", () => {
  it.each<[string | null | undefined, string | null]>([
    ["", null],
    [null, null],
    [undefined, null],
    ["blob:http://127.0.0.1/abc", "blob:http://127.0.0.1/abc"],
    ["http://127.0.0.1:9/t/%2Fa", "http://127.0.0.1:9/t/%2Fa"],
    ["HTTP://host//x", "HTTP:/host/x"],
    ["C:\\My Videos\\level 1.webm", "file:///C:/My%20Videos/level%201.webm"],
    ["d:/media/x#1.webm", "file:///d:/media/x#1.webm"],
    ["/home/ana//media/a b.webm", "/home/ana/media/a b.webm"],
  ])("%j -> %j", (input, expected) => {
    expect(toMediaUrl(input)).toBe(expected);
  });
});

describe("with the shell's file-source converter", () => {
  it("hands file paths to the converter unchanged and leaves web addresses alone", () => {
    const seen: string[] = [];
    installFakeShell(
      {},
      {
        convertFileSrc: (path) => {
          seen.push(path);
          return `http://127.0.0.1:1/token/${encodeURIComponent(path)}`;
        },
      },
    );
    expect(toMediaUrl("/home/ana//a.webm")).toBe("http://127.0.0.1:1/token/%2Fhome%2Fana%2F%2Fa.webm");
    expect(toFileUrl("C:\\x.webm")).toBe("http://127.0.0.1:1/token/C%3A%5Cx.webm");
    expect(toMediaUrl("blob:abc")).toBe("blob:abc");
    expect(seen).toEqual(["/home/ana//a.webm", "C:\\x.webm"]);
  });
});
