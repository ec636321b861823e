import type { TakeCombinedVideo } from "../../shared/combined-video";
import type { TakeEvent, TakePhase } from "./take-state";
import { releaseCombinedVideoUrl } from "./take-composition";

/**
 * The media a take holds, so that each is released exactly when no phase owns it any more: on a
 * reset, when a step replaces it, or when an event of an abandoned take brings it in late.
 */
type Resource =
  | { kind: "ticker"; key: ReturnType<typeof setInterval> }
  | { kind: "recorder"; key: { stop(): void } }
  | { kind: "input"; key: AbortController }
  | { kind: "audioContext"; key: AudioContext }
  | { kind: "stream"; key: MediaStream }
  | { kind: "response"; key: { url: string } }
  | { kind: "combined"; key: TakeCombinedVideo; url: string };

/** Release order: whatever reads the camera lets go before its tracks end, URLs last. */
const ORDER: Resource["kind"][] = ["ticker", "recorder", "input", "audioContext", "stream", "response", "combined"];

function ownedBy(phase: TakePhase): Resource[] {
  const owned: Resource[] = [];
  if (phase.kind === "cameraReady") {
    owned.push({ kind: "stream", key: phase.stream });
    const { start } = phase;
    if (start?.kind === "countdown") owned.push({ kind: "ticker", key: start.ticker }, { kind: "audioContext", key: start.audioContext });
    if (start?.kind === "preparing") owned.push({ kind: "input", key: start.input }, { kind: "audioContext", key: start.audioContext });
  }
  if (phase.kind === "recording") {
    owned.push(
      { kind: "stream", key: phase.stream },
      { kind: "recorder", key: phase.recorder },
      { kind: "input", key: phase.input },
      { kind: "audioContext", key: phase.audioContext },
    );
  }
  if ("response" in phase) owned.push({ kind: "response", key: phase.response });
  if ("combined" in phase) owned.push({ kind: "combined", key: phase.combined.video, url: phase.combined.url });
  return owned;
}

function offeredBy(event: TakeEvent): Resource[] {
  switch (event.type) {
    case "cameraGranted":
      return [{ kind: "stream", key: event.stream }];
    case "countdownStarted":
      return [{ kind: "ticker", key: event.ticker }, { kind: "audioContext", key: event.audioContext }];
    case "preparingRecorder":
      return [{ kind: "input", key: event.input }, { kind: "audioContext", key: event.audioContext }];
    case "recorderStarted":
      return [{ kind: "recorder", key: event.recorder }];
    case "recorded":
      return [{ kind: "response", key: event.response }];
    case "combined":
      return [{ kind: "combined", key: event.combined.video, url: event.combined.url }];
    default:
      return [];
  }
}

/**
 * Ends a camera stream. The preview lets go of it first: a track that ends under a playing element
 * makes the web view rebuild that element's pipeline while its software video path waits on the
 * page, which can deadlock the page.
 */
function endStream(stream: MediaStream, preview: HTMLVideoElement | null): void {
  if (preview && preview.srcObject === stream) preview.srcObject = null;
  for (const track of stream.getTracks()) track.stop();
}

function release(resource: Resource, preview: HTMLVideoElement | null): void {
  switch (resource.kind) {
    case "ticker":
      clearInterval(resource.key);
      return;
    case "recorder":
      resource.key.stop();
      return;
    case "input":
      resource.key.abort();
      return;
    case "audioContext":
      // The recorder's input may have closed it already.
      if (resource.key.state !== "closed") void resource.key.close().catch(() => undefined);
      return;
    case "stream":
      endStream(resource.key, preview);
      return;
    case "response":
      URL.revokeObjectURL(resource.key.url);
      return;
    case "combined":
      releaseCombinedVideoUrl(resource.key, resource.url);
      return;
  }
}

/** Releases what `before` owned or `event` brought that `after` does not own. */
export function releaseDropped(before: TakePhase, event: TakeEvent | null, after: TakePhase, preview: HTMLVideoElement | null): void {
  const kept = new Set<unknown>(ownedBy(after).map((resource) => resource.key));
  const seen = new Set<unknown>();
  const dropped = [...ownedBy(before), ...(event ? offeredBy(event) : [])].filter((resource) => {
    if (kept.has(resource.key) || seen.has(resource.key)) return false;
    seen.add(resource.key);
    return true;
  });
  dropped.sort((a, b) => ORDER.indexOf(a.kind) - ORDER.indexOf(b.kind));
  for (const resource of dropped) release(resource, preview);
}
