import { describe, expect, it } from "vitest";
import { insetGeometry } from "./inset-geometry";

describe("insetGeometry", () => {
  it.each<[string, number, number, { x: number; y: number; width: number; height: number }]>([
    ["a 640 x 480 response", 640, 480, { x: 872, y: 408, width: 384, height: 288 }],
    ["a 1280 x 720 response", 1280, 720, { x: 872, y: 480, width: 384, height: 216 }],
    ["a 1920 x 1080 response", 1920, 1080, { x: 872, y: 480, width: 384, height: 216 }],
    ["a response without a picture size", 0, 0, { x: 872, y: 312, width: 384, height: 384 }],
    ["a portrait 720 x 1280 response", 720, 1280, { x: 872, y: 13.333, width: 384, height: 682.667 }],
    ["a response taller than the picture allows, unclamped", 400, 800, { x: 872, y: -72, width: 384, height: 768 }],
  ])("%s", (_label, videoWidth, videoHeight, expected) => {
    const inset = insetGeometry(videoWidth, videoHeight);
    for (const key of ["x", "y", "width", "height"] as const) expect(inset[key]).toBeCloseTo(expected[key], 3);
  });
});
