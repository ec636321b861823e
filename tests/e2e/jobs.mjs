// The page's side of the shell's background jobs, for the tests that drive them through the
// bridge: every job event the page hears, and uploads into the working folder.
import { setTimeout as sleep } from "node:timers/promises";

// Collects every job event the page hears into window.__jobEvents, from now on (once per page).
export function listenForJobs(session) {
  return session.execute(
    `if (window.__jobEvents) return;
     window.__jobEvents = [];
     for (const type of ["parlivo:job-progress", "parlivo:job-finished"]) {
       window.addEventListener(type, (event) => window.__jobEvents.push({ type, detail: event.detail }));
     }`,
  );
}

// Waits for the job's end; answers its events in order and the finished event's detail.
export async function finishedJob(session, job, timeoutMs = 120000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const events = await session.execute(
      "return window.__jobEvents.filter((event) => event.detail.job === arguments[0]);",
      job,
    );
    const finished = events.find((event) => event.type === "parlivo:job-finished");
    if (finished) return { events, finished: finished.detail };
    if (Date.now() > deadline) throw new Error(`job ${job} did not finish; events: ${JSON.stringify(events)}`);
    await sleep(100);
  }
}

// Uploads `bytes` (a Buffer) as the take's response; resolves to { ok, value } or { ok: false, error }.
export function uploadWorkingMedia(session, bytes) {
  return session.executeAsync(
    `const [base64, done] = arguments;
     const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
     window.__PARLIVO_SHELL__.uploadWorkingMedia(new Blob([bytes], { type: "video/webm" })).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    bytes.toString("base64"),
  );
}
