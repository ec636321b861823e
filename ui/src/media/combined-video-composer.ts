import { canvasToPngBlob } from "./canvas-png";
import { createGestureAudioContext } from "./gesture-audio-context";
import { COMPOSITION_HEIGHT, COMPOSITION_WIDTH, insetGeometry, type InsetRect } from "./inset-geometry";
import { releaseMediaFile } from "./media-element-release";
import { pickRecorderMimeType } from "./recorder-mime-type";
import { HAVE_CURRENT_DATA, HAVE_METADATA, seekVideoTo, waitOnElement } from "./video-waits";
import { WebMRecorder } from "./webm-recorder";

export const SCENARIO_LOAD_FAILED = "Could not load the bundled scenario video.";
export const RESPONSE_READ_FAILED = "Could not read the local response video.";
export const RESPONSE_PREPARE_FAILED = "Could not prepare the local response video.";
export const SCENARIO_PREPARE_FAILED = "Could not prepare the bundled scenario video.";
export const COMPOSER_INIT_FAILED = "Could not initialize the local video composer.";
export const RESPONSE_START_FAILED = "Could not start the recorded response video.";
export const COMBINED_RECORDING_FAILED = "Could not record the combined video.";

const BACKGROUND = "#0f172a";
const SCENARIO_START_SECONDS = 0.05;
const SCENARIO_FREEZE_MARGIN_SECONDS = 0.05;
const RESPONSE_START_SECONDS = 0;
const RESPONSE_END_MARGIN_SECONDS = 0.1;
export const SCENARIO_GAIN = 0.9;
export const RESPONSE_GAIN = 1.3;
const INSET_RADIUS = 18;
const INSET_BORDER_WIDTH = 3;
const INSET_BORDER_COLOUR = "rgba(255,255,255,0.95)";
const DEFAULT_VIDEO_TYPE = "video/webm";

export interface CombinedVideoInput {
  scenarioVideoUrl: string;
  responseBlob: Blob;
  /**
   * The audio graph's context. The web view resumes a context only inside a user gesture, so the
   * click that starts the work creates and resumes it; the composer owns and closes it.
   */
  audioContext?: AudioContext;
}

export interface CombinedVideoResult {
  videoBlob: Blob;
  posterBlob: Blob | null;
}

function responseStartSeconds(duration: number): number {
  const limit = Number.isFinite(duration) ? Math.max(0, duration - RESPONSE_END_MARGIN_SECONDS) : 0;
  return Math.max(0, Math.min(RESPONSE_START_SECONDS, limit));
}

/** Null when the duration is unknown: the element then simply stays where it paused. */
function scenarioFreezeSeconds(duration: number): number | null {
  return Number.isFinite(duration) ? Math.max(0, duration - SCENARIO_FREEZE_MARGIN_SECONDS) : null;
}

/** Resolves once every element has reached its ready state; the first element error decides a failure. */
function waitUntilLoaded(scenario: HTMLVideoElement, response: HTMLVideoElement): Promise<void> {
  const until = (video: HTMLVideoElement, readyState: number, failureText: string) => {
    const ready = () => video.readyState >= readyState;
    const wait = waitOnElement(video, { success: ["loadedmetadata", "loadeddata"], failureText, accept: ready });
    if (ready()) wait.succeed();
    return wait.promise;
  };
  return Promise.all([
    until(scenario, HAVE_METADATA, SCENARIO_LOAD_FAILED),
    until(response, HAVE_CURRENT_DATA, RESPONSE_READ_FAILED),
  ]).then(() => undefined);
}

/**
 * One frame of the combined video: the scenario stretched over the canvas, the response in the
 * rounded inset, the square border. Exported so that the native composer's pixels can be held
 * against it (tests/native/video/page-reference).
 */
export function paintFrame(
  context: CanvasRenderingContext2D,
  scenario: CanvasImageSource,
  response: CanvasImageSource,
  { x, y, width: w, height: h }: InsetRect,
): void {
  const r = INSET_RADIUS;
  context.fillStyle = BACKGROUND;
  context.fillRect(0, 0, COMPOSITION_WIDTH, COMPOSITION_HEIGHT);
  context.drawImage(scenario, 0, 0, COMPOSITION_WIDTH, COMPOSITION_HEIGHT);
  context.save();
  context.beginPath();
  context.moveTo(x + r, y);
  context.lineTo(x + w - r, y);
  context.quadraticCurveTo(x + w, y, x + w, y + r);
  context.lineTo(x + w, y + h - r);
  context.quadraticCurveTo(x + w, y + h, x + w - r, y + h);
  context.lineTo(x + r, y + h);
  context.quadraticCurveTo(x, y + h, x, y + h - r);
  context.lineTo(x, y + r);
  context.quadraticCurveTo(x, y, x + r, y);
  context.closePath();
  context.clip();
  context.drawImage(response, x, y, w, h);
  context.restore();
  context.lineWidth = INSET_BORDER_WIDTH;
  context.strokeStyle = INSET_BORDER_COLOUR;
  context.strokeRect(x, y, w, h);
}

/**
 * Milliseconds until an element that began playing at `startedAt` has played `seconds`. Elements
 * routed into an audio graph report their end about half a second before their last picture and
 * sound have come through, so each phase lasts at least its media's length.
 */
function remainingPlayMs(startedAt: number | null, seconds: number): number {
  if (startedAt === null || !Number.isFinite(seconds)) return 0;
  return Math.max(0, seconds * 1000 - (performance.now() - startedAt));
}

function detachedVideo(src: string, crossOrigin: "anonymous" | null): HTMLVideoElement {
  const video = document.createElement("video");
  video.preload = "auto";
  video.muted = false;
  if (crossOrigin) video.crossOrigin = crossOrigin;
  video.src = src;
  return video;
}

function unload(video: HTMLVideoElement): void {
  video.pause();
  releaseMediaFile(video);
}

/**
 * Plays the scenario full-frame, then the response in a rounded inset over the scenario's last
 * picture, and records picture and mixed sound in real time. The poster is the last painted frame.
 */
export async function composeCombinedVideo(input: CombinedVideoInput): Promise<CombinedVideoResult> {
  const responseUrl = URL.createObjectURL(input.responseBlob);
  const scenario = detachedVideo(input.scenarioVideoUrl, "anonymous");
  const response = detachedVideo(responseUrl, null);
  let audioContext = input.audioContext ?? null;
  try {
    await waitUntilLoaded(scenario, response);
    const responseStart = responseStartSeconds(response.duration);
    await seekVideoTo(response, responseStart, RESPONSE_PREPARE_FAILED);
    await seekVideoTo(scenario, SCENARIO_START_SECONDS, SCENARIO_PREPARE_FAILED);

    const canvas = document.createElement("canvas");
    canvas.width = COMPOSITION_WIDTH;
    canvas.height = COMPOSITION_HEIGHT;
    const context = canvas.getContext("2d");
    if (!context) throw new Error(COMPOSER_INIT_FAILED);

    // Nothing reaches the context's own output: the clinician hears none of it.
    audioContext ??= createGestureAudioContext();
    const scenarioGain = audioContext.createGain();
    scenarioGain.gain.value = SCENARIO_GAIN;
    audioContext.createMediaElementSource(scenario).connect(scenarioGain);
    const responseGain = audioContext.createGain();
    responseGain.gain.value = 0;
    audioContext.createMediaElementSource(response).connect(responseGain);

    const mimeType = pickRecorderMimeType(WebMRecorder.isTypeSupported);
    const recorder = new WebMRecorder({ canvas, audioContext, audioSources: [scenarioGain, responseGain] });

    const inset = insetGeometry(response.videoWidth, response.videoHeight);
    const paint = () => paintFrame(context, scenario, response, inset);

    paint();
    await audioContext.resume();
    await recorder.start();
    // Held until the scenario really plays, and again while the response gets going, so that
    // the video lasts as long as scenario and response together.
    recorder.pause();

    let phase: "scenario" | "response" = "scenario";
    let finished = false;
    let failure: Error | null = null;
    let frameRequest = 0;
    let poster: Promise<Blob | null> = Promise.resolve(null);
    let scenarioStartedAt: number | null = null;
    let responseStartedAt: number | null = null;
    const closingContext = audioContext;

    const finishCapture = () => {
      if (finished) return;
      finished = true;
      cancelAnimationFrame(frameRequest);
      // No frame is painted after this, so the canvas already holds the poster: encode it while
      // the recorder finishes.
      poster = canvasToPngBlob(canvas);
      recorder.stop();
      scenario.pause();
      response.pause();
      void closingContext.close().catch(() => undefined);
    };

    const startResponsePhase = async () => {
      if (finished || phase === "response") return;
      phase = "response";
      scenarioGain.gain.value = 0;
      responseGain.gain.value = RESPONSE_GAIN;
      recorder.pause();
      scenario.pause();
      const freezeAt = scenarioFreezeSeconds(scenario.duration);
      if (freezeAt !== null) scenario.currentTime = freezeAt;
      try {
        await seekVideoTo(response, responseStart, RESPONSE_START_FAILED);
      } catch (error) {
        finishCapture();
        failure = error as Error;
        return;
      }
      response.play().then(() => {
        responseStartedAt = performance.now();
        recorder.resume();
      }, finishCapture);
    };

    scenario.addEventListener("ended", () => {
      const playedSeconds = scenario.duration - SCENARIO_START_SECONDS;
      setTimeout(() => void startResponsePhase(), remainingPlayMs(scenarioStartedAt, playedSeconds));
    });
    response.addEventListener("ended", () => {
      setTimeout(finishCapture, remainingPlayMs(responseStartedAt, response.duration - responseStart));
    });

    const paintLoop = () => {
      if (finished) return;
      paint();
      frameRequest = requestAnimationFrame(paintLoop);
    };
    paintLoop();
    scenario.play().then(() => {
      scenarioStartedAt = performance.now();
      recorder.resume();
    }, finishCapture);

    let recorded: Blob;
    try {
      recorded = await recorder.recording;
    } catch (error) {
      // The recorder has already ended its capture; the playback goes with it.
      finishCapture();
      throw new Error(COMBINED_RECORDING_FAILED, { cause: error });
    }
    if (failure) throw failure;
    const videoBlob = new Blob([recorded], { type: mimeType ?? (recorder.mimeType || DEFAULT_VIDEO_TYPE) });
    return { videoBlob, posterBlob: await poster };
  } catch (error) {
    void audioContext?.close().catch(() => undefined);
    throw error;
  } finally {
    URL.revokeObjectURL(responseUrl);
    unload(scenario);
    unload(response);
  }
}
