// Benchmark page: reports its first script to the harness on a fixed loopback port, then
// runs whatever task the harness answers with.
const harness = "http://127.0.0.1:47913";

function post(path, body) {
  // text/plain keeps the request simple: no preflight.
  return fetch(harness + path, { method: "POST", headers: { "content-type": "text/plain" }, body: JSON.stringify(body) });
}

/** A row of pixels inside the sample videos' progress bar (10 pixels high, at the bottom). */
const PROGRESS_ROW = 715;

/** FNV-1a over the bytes of a row of pixels. */
function rowHash(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193);
  return hash >>> 0;
}

async function paintVideo(src, seconds) {
  const video = document.createElement("video");
  video.crossOrigin = "anonymous";
  video.muted = true;
  video.src = src;
  await video.play();
  const canvas = document.createElement("canvas");
  canvas.width = 1280;
  canvas.height = 720;
  document.body.appendChild(canvas);
  const context = canvas.getContext("2d");
  const drawTimes = [];
  let animationFrames = 0;
  // Pictures the canvas really showed: a paint after the first counts when its pixels differ
  // from the paint before. The sample videos draw a progress bar along their bottom edge that moves on every
  // frame, so one row through it tells each frame from the next at little cost.
  let presentedPictures = 0;
  let lastPicture = null;
  let played = 0;
  let lastTime = video.currentTime;
  const start = performance.now();
  await new Promise((resolve) => {
    const frame = () => {
      const before = performance.now();
      context.drawImage(video, 0, 0, 1280, 720);
      drawTimes.push(performance.now() - before);
      animationFrames += 1;
      if (video.currentTime > lastTime) played += video.currentTime - lastTime;
      lastTime = video.currentTime;
      const picture = rowHash(context.getImageData(0, PROGRESS_ROW, 1280, 1).data);
      if (lastPicture !== null && picture !== lastPicture) presentedPictures += 1;
      lastPicture = picture;
      if (!video.ended && performance.now() - start < seconds * 1000) requestAnimationFrame(frame);
      else resolve();
    };
    requestAnimationFrame(frame);
  });
  const elapsed = (performance.now() - start) / 1000;
  drawTimes.sort((a, b) => a - b);
  return {
    animationFps: animationFrames / elapsed,
    presentedPicturesPerSecond: presentedPictures / elapsed,
    playbackSpeed: played / elapsed,
    drawMeanMs: drawTimes.reduce((sum, t) => sum + t, 0) / drawTimes.length,
    drawP95Ms: drawTimes[Math.floor(drawTimes.length * 0.95)],
  };
}

// Round trips of a cheap command, one after another: how long the main loop keeps the page
// waiting.
async function probeBridge(shell, seconds) {
  const times = [];
  const end = performance.now() + seconds * 1000;
  while (performance.now() < end) {
    const before = performance.now();
    await shell.invoke("get_or_create_device_uuid");
    times.push(performance.now() - before);
  }
  times.sort((a, b) => a - b);
  return { count: times.length, medianMs: times[Math.floor(times.length / 2)], maxMs: times[times.length - 1] };
}

async function main() {
  const shell = window.__PARLIVO_SHELL__;
  const response = await post("/ready", { mediaBase: shell ? shell.convertFileSrc("") : null });
  const task = await response.json();
  if (task.paint) await post("/result", await paintVideo(shell.convertFileSrc(task.paint), task.seconds));
  if (task.probeBridge) await post("/result", await probeBridge(shell, task.probeBridge));
}

main().catch((error) => post("/result", { error: String(error) }));
