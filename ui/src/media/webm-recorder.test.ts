import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stateOf, track } from "../testing/promise-state";
import { WebMRecorder, type RecordingInput } from "./webm-recorder";

const muxer = vi.hoisted(() => ({
  added: [] as Array<{ track: string; timestamp: number }>,
  buffer: new ArrayBuffer(8) as ArrayBuffer | null,
  refuses: false,
}));
vi.mock("mediabunny", () => {
  class Output {
    state = "pending";
    target: { buffer: ArrayBuffer | null };
    constructor(options: { target: { buffer: ArrayBuffer | null } }) {
      this.target = options.target;
    }
    addVideoTrack() {}
    addAudioTrack() {}
    async start() {
      this.state = "started";
    }
    async finalize() {
      this.target.buffer = muxer.buffer;
      this.state = "finalized";
    }
    async cancel() {
      this.state = "canceled";
    }
  }
  class PacketSource {
    constructor(readonly track: string) {}
    async add(packet: { timestamp: number }) {
      if (muxer.refuses) throw new Error("muxer refused the packet");
      muxer.added.push({ track: this.track, timestamp: packet.timestamp });
    }
  }
  class EncodedPacket {
    constructor(readonly timestamp: number) {}
    static fromEncodedChunk(chunk: { timestamp: number }) {
      return new EncodedPacket(chunk.timestamp / 1e6);
    }
    clone({ timestamp }: { timestamp: number }) {
      return new EncodedPacket(timestamp);
    }
  }
  return {
    Output,
    BufferTarget: class {
      buffer: ArrayBuffer | null = null;
    },
    WebMOutputFormat: class {},
    EncodedPacket,
    EncodedVideoPacketSource: PacketSource,
    EncodedAudioPacketSource: PacketSource,
  };
});

const tap = vi.hoisted(() => ({ onChunk: null as null | ((planar: Float32Array, frames: number) => void), close: vi.fn() }));
vi.mock("./audio-tap", () => ({
  TAP_CHANNELS: 2,
  openAudioTap: async (_context: unknown, _sources: unknown, onChunk: typeof tap.onChunk) => {
    tap.onChunk = onChunk;
    return { close: tap.close };
  },
}));

/**
 * The web view's encoders, reduced to what the recorder relies on: a queue it can see, and the
 * ways an encoder fails (an error report that closes it, output that never comes, a failed flush).
 */
class FakeEncoder {
  state = "unconfigured";
  encodeQueueSize = 0;
  flushError: Error | null = null;
  constructor(readonly init: { output(chunk: unknown, meta?: unknown): void; error(error: DOMException): void }) {}
  configure() {
    this.state = "configured";
  }
  async flush() {
    if (this.flushError) throw this.flushError;
  }
  close() {
    this.state = "closed";
  }
  fail(error: DOMException) {
    this.state = "closed";
    this.init.error(error);
  }
}

class FakeVideoEncoder extends FakeEncoder {
  static last: FakeVideoEncoder;
  readonly encoded: Array<{ timestamp: number; keyFrame: boolean }> = [];
  constructor(init: FakeEncoder["init"]) {
    super(init);
    FakeVideoEncoder.last = this;
  }
  encode(frame: { timestamp: number }, options: { keyFrame: boolean }) {
    this.encoded.push({ timestamp: frame.timestamp, keyFrame: options.keyFrame });
    if (!videoEncoderSilent) this.init.output({ timestamp: frame.timestamp });
  }
}

class FakeAudioEncoder extends FakeEncoder {
  static last: FakeAudioEncoder;
  constructor(init: FakeEncoder["init"]) {
    super(init);
    FakeAudioEncoder.last = this;
  }
  encode(data: { timestamp: number }) {
    this.init.output({ timestamp: data.timestamp, duration: 20_000 });
  }
}

let frameCallbacks: Array<() => void>;
/** An encoder that takes frames and never gives a packet back. */
let videoEncoderSilent: boolean;
let release: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  vi.useFakeTimers();
  muxer.added.length = 0;
  muxer.buffer = new ArrayBuffer(8);
  muxer.refuses = false;
  videoEncoderSilent = false;
  frameCallbacks = [];
  vi.stubGlobal("VideoEncoder", FakeVideoEncoder);
  vi.stubGlobal("AudioEncoder", FakeAudioEncoder);
  vi.stubGlobal("AudioWorkletNode", class {});
  vi.stubGlobal("VideoFrame", class {
    constructor(_source: unknown, readonly init: { timestamp: number }) {}
    get timestamp() {
      return this.init.timestamp;
    }
    close() {}
  });
  vi.stubGlobal("AudioData", class {
    constructor(readonly init: { timestamp: number }) {}
    get timestamp() {
      return this.init.timestamp;
    }
    close() {}
  });
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frameCallbacks.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  release = vi.fn<() => void>();
});

afterEach(() => {
  vi.useRealTimers();
});

function recorder() {
  const input: RecordingInput = {
    canvas: { width: 1280, height: 720 } as HTMLCanvasElement,
    audioContext: { sampleRate: 48_000 } as AudioContext,
    audioSources: [],
    release,
  };
  return new WebMRecorder(input);
}

/** Advances the clock and runs the animation frame that was asked for. */
function animationFrameAfter(ms: number) {
  vi.advanceTimersByTime(ms);
  const callbacks = frameCallbacks.splice(0);
  for (const callback of callbacks) callback();
}

/** Stops the recorder and waits for its recording. */
function stopped(subject: WebMRecorder): Promise<Blob> {
  subject.stop();
  return subject.recording;
}

describe("WebMRecorder", () => {
  it("takes frames on the 30 fps grid, drops one while two wait in the encoder, and keys every 2 s", async () => {
    const subject = recorder();
    await subject.start();
    const encoder = FakeVideoEncoder.last;
    animationFrameAfter(16);
    animationFrameAfter(20);
    encoder.encodeQueueSize = 2;
    animationFrameAfter(34);
    encoder.encodeQueueSize = 1;
    animationFrameAfter(34);
    for (let frame = 0; frame < 60; frame += 1) animationFrameAfter(34);
    expect(encoder.encoded.slice(0, 3).map((frame) => frame.timestamp)).toEqual([0, 33_333, 100_000]);
    expect(subject.stats.framesDropped).toBe(1);
    const keyTimes = encoder.encoded.filter((frame) => frame.keyFrame).map((frame) => frame.timestamp);
    expect(keyTimes).toEqual([0, 2_000_000]);
    await stopped(subject);
  });

  it("stamps sound by the samples it carried and leaves paused time out of both tracks", async () => {
    const subject = recorder();
    await subject.start();
    const chunk = () => tap.onChunk?.(new Float32Array(1920), 960);
    chunk();
    subject.pause();
    chunk();
    animationFrameAfter(500);
    subject.resume();
    chunk();
    animationFrameAfter(40);
    await stopped(subject);
    const audio = muxer.added.filter((packet) => packet.track === "opus").map((packet) => packet.timestamp);
    const video = muxer.added.filter((packet) => packet.track === "vp8").map((packet) => packet.timestamp);
    expect(audio).toEqual([0, 0.02]);
    expect(video).toEqual([0, 0.033333]);
  });

  it("gives its input back at stop, then delivers the whole recording", async () => {
    const subject = recorder();
    await subject.start();
    subject.stop();
    // The camera's tracks may end right after stop(); nothing may still play them then.
    expect(release).toHaveBeenCalledTimes(1);
    const data = await subject.recording;
    expect(data).toMatchObject({ size: 8, type: "video/webm;codecs=vp8,opus" });
    expect(tap.close).toHaveBeenCalled();
    expect(release).toHaveBeenCalledTimes(1);
    expect(subject.state).toBe("inactive");
  });

  it("honours a stop asked for while starting, and discards a recorder that never started", async () => {
    const starting = recorder();
    const started = starting.start();
    const data = await stopped(starting);
    await started;
    expect(data.size).toBe(8);

    const unused = recorder();
    unused.stop();
    expect(release).toHaveBeenCalledTimes(2);
    await expect(unused.recording).rejects.toThrow("The recorder was stopped before it started.");
    await expect(unused.start()).rejects.toThrow();
  });

  // A fault while recording ends capture by itself; a fault at the end still rejects. Either way
  // no recording comes out, so nothing empty or cut short can be combined or saved.
  type Fault = [name: string, when: "before start" | "while recording" | "at stop", cause: string, arrange: () => void];
  const faults: Fault[] = [
    ["the video encoder fails", "while recording", "EncodingError: Encoding failed", () => FakeVideoEncoder.last.fail(new DOMException("Encoding failed", "EncodingError"))],
    ["the audio encoder fails", "while recording", "EncodingError: Opus failed", () => FakeAudioEncoder.last.fail(new DOMException("Opus failed", "EncodingError"))],
    ["the muxer refuses a packet", "while recording", "muxer refused the packet", () => {
      muxer.refuses = true;
      animationFrameAfter(34);
    }],
    ["an encoder cannot flush", "at stop", "flush failed", () => {
      FakeVideoEncoder.last.flushError = new Error("flush failed");
    }],
    ["no picture came out of the encoder", "before start", "The recording holds no pictures.", () => {
      videoEncoderSilent = true;
    }],
    ["the muxer wrote nothing", "at stop", "The recording came out empty.", () => {
      muxer.buffer = new ArrayBuffer(0);
    }],
  ];

  it.each(faults)("rejects its recording when %s", async (_name, when, cause, arrange) => {
    const subject = recorder();
    const recording = track(subject.recording);
    if (when === "before start") arrange();
    await subject.start();
    animationFrameAfter(34);
    if (when !== "before start") arrange();
    if (when !== "while recording") subject.stop();
    expect(await stateOf(recording)).toBe(`rejected: ${cause}`);
    expect(subject.state).toBe("inactive");
    expect(release).toHaveBeenCalledTimes(1);
    const encodedAtFault = FakeVideoEncoder.last.encoded.length;
    animationFrameAfter(34);
    expect(FakeVideoEncoder.last.encoded.length).toBe(encodedAtFault);
  });
});
