#!/usr/bin/env node
// Paints reference frames with the page composer's own painting code in headless Chromium, for
// the native composer's pixel test. Writes, next to this script, the input pictures (scenario,
// landscape response, portrait response) and what the page paints from them:
//   node tests/native/video/page-reference/make-page-reference.mjs
// Needs ui/node_modules (scripts/setup) and Debian's chromium.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../../../..");
const work = mkdtempSync(join(tmpdir(), "parlivo-page-reference-"));

try {
  const entry = join(work, "entry.ts");
  writeFileSync(
    entry,
    `import { paintFrame } from ${JSON.stringify(join(root, "ui/src/media/combined-video-composer.ts"))};
     import { COMPOSITION_HEIGHT, COMPOSITION_WIDTH, insetGeometry } from ${JSON.stringify(join(root, "ui/src/media/inset-geometry.ts"))};
     Object.assign(window, { paintFrame, insetGeometry, COMPOSITION_WIDTH, COMPOSITION_HEIGHT });`,
  );
  execFileSync(join(root, "ui/node_modules/.bin/esbuild"), [entry, "--bundle", "--format=iife", `--outfile=${join(work, "paint.js")}`], {
    stdio: "inherit",
  });

  // Smooth pictures, so that what is compared is where things land and how edges blend, not
  // how two scalers treat a sharp detail.
  writeFileSync(
    join(work, "index.html"),
    `<!doctype html><body><script src="paint.js"></script><script>
      // Pixels from formulas, set one by one: canvas gradients would be dithered.
      function picture(width, height, colour) {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext("2d");
        const image = context.createImageData(width, height);
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const [r, g, b] = colour(x / (width - 1), y / (height - 1));
            image.data.set([r, g, b, 255].map(Math.round), (y * width + x) * 4);
          }
        }
        context.putImageData(image, 0, 0);
        return canvas;
      }
      const scenario = picture(320, 180, (u, v) => [30 + 200 * u, 60 + 150 * v * (1 - u), 220 - 180 * u * v]);
      const landscape = picture(160, 120, (u, v) => {
        const d = Math.min(1, Math.hypot(u - 0.4, v - 0.45) * 1.4);
        return [250 - 210 * d, 220 * (1 - d) + 30, 60 + 180 * d];
      });
      const portrait = picture(120, 240, (u, v) => [170 - 150 * v, 80 + 140 * Math.sin(Math.PI * v), 240 * u]);
      function frame(response) {
        const canvas = document.createElement("canvas");
        canvas.width = COMPOSITION_WIDTH;
        canvas.height = COMPOSITION_HEIGHT;
        paintFrame(canvas.getContext("2d"), scenario, response, insetGeometry(response.width, response.height));
        return canvas;
      }
      const outputs = {
        "scenario": scenario,
        "response-landscape": landscape,
        "response-portrait": portrait,
        "frame-landscape": frame(landscape),
        "frame-portrait": frame(portrait),
      };
      for (const [name, canvas] of Object.entries(outputs)) {
        const pre = document.createElement("pre");
        pre.id = name;
        pre.textContent = canvas.toDataURL("image/png");
        document.body.append(pre);
      }
    </script></body>`,
  );

  const dom = execFileSync(
    "chromium",
    [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--force-color-profile=srgb",
      "--allow-file-access-from-files",
      "--virtual-time-budget=5000",
      "--dump-dom",
      `file://${join(work, "index.html")}`,
    ],
    { encoding: "utf8", maxBuffer: 64 * 1024 * 1024, stdio: ["ignore", "pipe", "ignore"] },
  );
  const written = [];
  for (const [, name, base64] of dom.matchAll(/<pre id="([a-z-]+)">data:image\/png;base64,([^<]+)<\/pre>/g)) {
    writeFileSync(join(here, `${name}.png`), Buffer.from(base64, "base64"));
    written.push(`${name}.png`);
  }
  if (written.length !== 5) throw new Error(`expected 5 pictures from the page, got ${written.length}`);
  console.log(`wrote ${written.join(", ")}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
