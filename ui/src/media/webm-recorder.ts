import {
  BufferTarget,
  EncodedAudioPacketSource,
  EncodedPacket,
  EncodedVideoPacketSource,
  Output,
  WebMOutputFormat,
} from "mediabunny";
import { openAudioTap, TAP_CHANNELS, type AudioTap } from "./audio-tap";
import {
  FRAME_INTERVAL_US,
  FRAMES_PER_SECOND,
  SampleClock,
  dueFrameSlot,
  isKeyFrameDue,
  slotTimestampUs,
} from "./recording-clock";

/**
 * The interface's own media recorder. The web view's MediaRecorder yields empty files for any
 * stream with video, so pictures and sound are encoded here with WebCodecs (VP8, Opus) and muxed
 * into WebM by mediabunny. Pictures are always taken from a canvas: the web view cannot encode a
 * frame made straight from a <video>.
 */

export const RECORDING_MIME_TYPE = "video/webm;codecs=vp8,opus";

/** Frames waiting in the encoder at which a new frame is dropped rather than queued. */
const MAX_ENCODE_QUEUE = 2;
const OPUS_PACKET_US = 20_000;
const VIDEO_BITRATE = 4_000_000;
const AUDIO_BITRATE = 128_000;

/** What the recorder reads: a canvas for the picture and audio nodes whose sum is the sound. */
export interface RecordingInput {
  canvas: HTMLCanvasElement;
  /** Brings the canvas up to date just before a frame is taken. */
  beforeFrame?(): void;
  audioContext: AudioContext;
  audioSources: readonly AudioNode[];
  /** Releases what the input made for itself; called once when the recording ends or fails to start. */
  release?(): void;
}

export type RecorderState = "inactive" | "starting" | "recording" | "stopping";

export interface RecordingStats {
  framesEncoded: number;
  framesDropped: number;
}

interface Encoding {
  output: Output<WebMOutputFormat, BufferTarget>;
  video: VideoEncoder;
  audio: AudioEncoder;
  tap: AudioTap | null;
}

/**
 * MediaRecorder-like: `start()` (no time slice; resolves once capture runs, rejects when it
 * cannot), `pause()` and `resume()`, `stop()`. `recording` settles once: with the whole recording
 * after `stop()`, or rejected when an encoder or the muxer fails (capture then ends by itself, so
 * that no truncated recording passes for a whole one), when no picture came out, or when the
 * recorder never started.
 */
export class WebMRecorder {
  static isTypeSupported(mimeType: string): boolean {
    const offered = mimeType === RECORDING_MIME_TYPE || mimeType === "video/webm";
    return (
      offered &&
      typeof VideoEncoder === "function" &&
      typeof AudioEncoder === "function" &&
      typeof AudioWorkletNode === "function"
    );
  }

  readonly mimeType = RECORDING_MIME_TYPE;
  readonly stats: RecordingStats = { framesEncoded: 0, framesDropped: 0 };
  readonly recording: Promise<Blob>;
  private settleRecording!: { resolve(data: Blob): void; reject(error: unknown): void };
  private currentState: RecorderState = "inactive";
  private stopRequested = false;
  private encoding: Encoding | null = null;
  private muxing: Promise<void> = Promise.resolve();
  private failure: unknown = null;
  private startedAt = 0;
  private pausedAt: number | null = null;
  private pausedMs = 0;
  private lastSlot: number | null = null;
  private lastKeyFrameUs: number | null = null;
  private audioFrames = 0;
  private frameRequest = 0;
  private inputReleased = false;
  private videoPacketsMuxed = 0;

  constructor(private readonly input: RecordingInput) {
    this.recording = new Promise<Blob>((resolve, reject) => {
      this.settleRecording = { resolve, reject };
    });
    // A recorder discarded before it started rejects its recording with nobody listening.
    this.recording.catch(() => undefined);
  }

  get state(): RecorderState {
    return this.currentState;
  }

  async start(): Promise<void> {
    if (this.currentState !== "inactive" || this.inputReleased) throw new Error("The recorder was already used.");
    this.currentState = "starting";
    try {
      this.encoding = await this.openEncoding();
    } catch (error) {
      this.closeEncoders();
      this.releaseInput();
      this.currentState = "inactive";
      this.settleRecording.reject(error);
      throw error;
    }
    this.currentState = "recording";
    this.startedAt = performance.now();
    this.captureFrame();
    if (this.stopRequested || this.failure) this.stop();
  }

  /** Holds capture: no frames or sound are taken, and the paused time does not count. */
  pause(): void {
    if (this.currentState === "recording" && this.pausedAt === null) this.pausedAt = performance.now();
  }

  resume(): void {
    if (this.pausedAt === null) return;
    this.pausedMs += performance.now() - this.pausedAt;
    this.pausedAt = null;
  }

  /** Recorded time so far, in microseconds, paused stretches left out. */
  private elapsedUs(): number {
    return (performance.now() - this.startedAt - this.pausedMs) * 1000;
  }

  /** Also discards a recorder that was never started, releasing its input. */
  stop(): void {
    if (this.currentState === "inactive") {
      if (!this.inputReleased) this.settleRecording.reject(new Error("The recorder was stopped before it started."));
      this.releaseInput();
      return;
    }
    if (this.currentState === "starting") {
      this.stopRequested = true;
      return;
    }
    if (this.currentState !== "recording") return;
    this.currentState = "stopping";
    cancelAnimationFrame(this.frameRequest);
    this.encoding?.tap?.close();
    // Nothing more is read from the input, so its owner gets it back before the encoders drain.
    this.releaseInput();
    void this.finish();
  }

  private async openEncoding(): Promise<Encoding> {
    const { canvas, audioContext } = this.input;
    const sampleRate = audioContext.sampleRate;
    const output = new Output({ format: new WebMOutputFormat(), target: new BufferTarget() });
    const videoTrack = new EncodedVideoPacketSource("vp8");
    const audioTrack = new EncodedAudioPacketSource("opus");
    output.addVideoTrack(videoTrack, { frameRate: FRAMES_PER_SECOND });
    output.addAudioTrack(audioTrack);

    const onError = (error: DOMException) => this.fail(error);
    const video = new VideoEncoder({
      output: (chunk, meta) => {
        const packet = EncodedPacket.fromEncodedChunk(chunk);
        this.mux(async () => {
          await videoTrack.add(packet, meta);
          this.videoPacketsMuxed += 1;
        });
      },
      error: onError,
    });
    const audioClock = new SampleClock(sampleRate);
    const audio = new AudioEncoder({
      output: (chunk, meta) => {
        const stamp = audioClock.next(chunk.duration || OPUS_PACKET_US);
        const packet = EncodedPacket.fromEncodedChunk(chunk).clone(stamp);
        this.mux(() => audioTrack.add(packet, meta));
      },
      error: onError,
    });
    const encoding: Encoding = { output, video, audio, tap: null };
    this.encoding = encoding;
    video.configure({
      codec: "vp8",
      width: canvas.width,
      height: canvas.height,
      framerate: FRAMES_PER_SECOND,
      bitrate: VIDEO_BITRATE,
      latencyMode: "realtime",
    });
    audio.configure({ codec: "opus", sampleRate, numberOfChannels: TAP_CHANNELS, bitrate: AUDIO_BITRATE });
    await output.start();
    encoding.tap = await openAudioTap(audioContext, this.input.audioSources, (planar, frames) =>
      this.encodeAudio(planar, frames),
    );
    return encoding;
  }

  /** Packets reach the muxer one at a time, in the order the encoders delivered them. */
  private mux(add: () => Promise<void>): void {
    this.muxing = this.muxing.then(add).catch((error: unknown) => this.fail(error));
  }

  /** Ends capture at once: whatever followed the fault would make a truncated recording. */
  private fail(error: unknown): void {
    this.failure ??= error;
    if (this.currentState === "recording") this.stop();
  }

  private encodeAudio(planar: Float32Array<ArrayBuffer>, frames: number): void {
    const audio = this.encoding?.audio;
    if (this.currentState !== "recording" || this.pausedAt !== null || !audio || audio.state !== "configured") return;
    const { sampleRate } = this.input.audioContext;
    const data = new AudioData({
      format: "f32-planar",
      sampleRate,
      numberOfFrames: frames,
      numberOfChannels: TAP_CHANNELS,
      timestamp: Math.round((this.audioFrames * 1_000_000) / sampleRate),
      data: planar,
    });
    this.audioFrames += frames;
    try {
      audio.encode(data);
    } finally {
      data.close();
    }
  }

  private readonly onAnimationFrame = () => this.captureFrame();

  private captureFrame(): void {
    const video = this.encoding?.video;
    if (this.currentState !== "recording" || !video) return;
    this.frameRequest = requestAnimationFrame(this.onAnimationFrame);
    if (this.pausedAt !== null) return;
    const slot = dueFrameSlot(this.elapsedUs(), this.lastSlot);
    if (slot === null || video.state !== "configured") return;
    this.lastSlot = slot;
    // A busy encoder would otherwise queue frames without bound and fall ever further behind.
    if (video.encodeQueueSize >= MAX_ENCODE_QUEUE) {
      this.stats.framesDropped += 1;
      return;
    }
    this.input.beforeFrame?.();
    const timestamp = slotTimestampUs(slot);
    const keyFrame = isKeyFrameDue(timestamp, this.lastKeyFrameUs);
    if (keyFrame) this.lastKeyFrameUs = timestamp;
    const frame = new VideoFrame(this.input.canvas, { timestamp, duration: Math.round(FRAME_INTERVAL_US) });
    try {
      video.encode(frame, { keyFrame });
      this.stats.framesEncoded += 1;
    } finally {
      frame.close();
    }
  }

  private async finish(): Promise<void> {
    const encoding = this.encoding;
    let data: Blob | null = null;
    try {
      if (!encoding) throw new Error("The recording never started.");
      for (const flushed of await Promise.allSettled([encoding.video.flush(), encoding.audio.flush()])) {
        if (flushed.status === "rejected") this.failure ??= flushed.reason;
      }
      await this.muxing;
      if (this.failure) throw this.failure;
      if (this.videoPacketsMuxed === 0) throw new Error("The recording holds no pictures.");
      await encoding.output.finalize();
      const buffer = encoding.output.target.buffer;
      if (!buffer || buffer.byteLength === 0) throw new Error("The recording came out empty.");
      data = new Blob([buffer], { type: this.mimeType });
    } catch (error) {
      this.failure ??= error;
    } finally {
      this.closeEncoders();
      this.releaseInput();
    }
    this.currentState = "inactive";
    if (data) this.settleRecording.resolve(data);
    else this.settleRecording.reject(this.failure);
  }

  private closeEncoders(): void {
    const encoding = this.encoding;
    if (!encoding) return;
    encoding.tap?.close();
    for (const encoder of [encoding.video, encoding.audio]) {
      if (encoder.state !== "closed") encoder.close();
    }
    if (encoding.output.state === "pending" || encoding.output.state === "started") void encoding.output.cancel();
  }

  private releaseInput(): void {
    if (this.inputReleased) return;
    this.inputReleased = true;
    this.input.release?.();
  }
}
