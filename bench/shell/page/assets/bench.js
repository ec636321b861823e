// Benchmark page: reports its first script to the harness on a fixed loopback port, then
// runs whatever task the harness answers with.
const harness = "http://127.0.0.1:47913";

function post(path, body) {
  // text/plain keeps the request simple: no preflight.
  return fetch(harness + path, { method: "POST", headers: { "content-type": "text/plain" }, body: JSON.stringify(body) });
}

async function paintVideo(src, seconds, frameRate) {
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
  // Frames of the source the loop reached: the frame index under currentTime, counted
  // each time it moves on (the loop drawing faster than the video is no help otherwise).
  let videoFrames = 0;
  let lastFrame = -1;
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
      const frameIndex = Math.floor(video.currentTime * frameRate);
      if (frameIndex !== lastFrame) {
        videoFrames += 1;
        lastFrame = frameIndex;
      }
      if (!video.ended && performance.now() - start < seconds * 1000) requestAnimationFrame(frame);
      else resolve();
    };
    requestAnimationFrame(frame);
  });
  const elapsed = (performance.now() - start) / 1000;
  drawTimes.sort((a, b) => a - b);
  return {
    animationFps: animationFrames / elapsed,
    videoFramesPerSecond: videoFrames / elapsed,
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
  if (task.paint) await post("/result", await paintVideo(shell.convertFileSrc(task.paint), task.seconds, task.frameRate));
  if (task.probeBridge) await post("/result", await probeBridge(shell, task.probeBridge));
}

main().catch((error) => post("/result", { error: String(error) }));
