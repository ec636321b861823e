import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecordingDataEvent, WebMRecorder, type RecordingInput } from "./webm-recorder";

const muxer = vi.hoisted(() => ({ added: [] as Array<{ track: string; timestamp: number }>, buffer: new ArrayBuffer(8) as ArrayBuffer | null }));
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

/** The web view's encoders, reduced to what the recorder relies on: a queue it can see. */
class FakeVideoEncoder {
  static last: FakeVideoEncoder;
  state = "unconfigured";
  encodeQueueSize = 0;
  readonly encoded: Array<{ timestamp: number; keyFrame: boolean }> = [];
  constructor(readonly init: { output(chunk: unknown, meta?: unknown): void }) {
    if (new.target === FakeVideoEncoder) FakeVideoEncoder.last = this;
  }
  configure() {
    this.state = "configured";
  }
  encode(frame: { timestamp: number }, options: { keyFrame: boolean }) {
    this.encoded.push({ timestamp: frame.timestamp, keyFrame: options.keyFrame });
    this.init.output({ timestamp: frame.timestamp });
  }
  async flush() {}
  close() {
    this.state = "closed";
  }
}

class FakeAudioEncoder extends FakeVideoEncoder {
  override encode(data: { timestamp: number }) {
    this.init.output({ timestamp: data.timestamp, duration: 20_000 });
  }
}

let frameCallbacks: Array<() => void>;
let release: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  vi.useFakeTimers();
  muxer.added.length = 0;
  muxer.buffer = new ArrayBuffer(8);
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

/** Stops the recorder and waits until it reports that it has stopped. */
function stopped(subject: WebMRecorder): Promise<void> {
  const done = new Promise<void>((resolve) => subject.addEventListener("stop", () => resolve(), { once: true }));
  subject.stop();
  return done;
}

function deliveries(subject: WebMRecorder) {
  const events: string[] = [];
  const data: Blob[] = [];
  subject.addEventListener("dataavailable", (event) => {
    events.push("dataavailable");
    data.push((event as RecordingDataEvent).data);
  });
  subject.addEventListener("stop", () => events.push("stop"));
  return { events, data };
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

  it("gives its input back at stop, then delivers the whole recording once and stops", async () => {
    const subject = recorder();
    const { events, data } = deliveries(subject);
    await subject.start();
    subject.stop();
    // The camera's tracks may end right after stop(); nothing may still play them then.
    expect(release).toHaveBeenCalledTimes(1);
    await stopped(subject);
    expect(events).toEqual(["dataavailable", "stop"]);
    expect(data[0]).toMatchObject({ size: 8, type: "video/webm;codecs=vp8,opus" });
    expect(tap.close).toHaveBeenCalled();
    expect(release).toHaveBeenCalledTimes(1);
  });

  it("sends no empty recording: only the stop event when nothing came out", async () => {
    muxer.buffer = new ArrayBuffer(0);
    const subject = recorder();
    const { events } = deliveries(subject);
    await subject.start();
    await stopped(subject);
    expect(events).toEqual(["stop"]);
  });

  it("honours a stop asked for while starting, and discards a recorder that never started", async () => {
    const starting = recorder();
    const { events } = deliveries(starting);
    const started = starting.start();
    await stopped(starting);
    await started;
    expect(events).toEqual(["dataavailable", "stop"]);

    const unused = recorder();
    unused.stop();
    expect(release).toHaveBeenCalledTimes(2);
    await expect(unused.start()).rejects.toThrow();
  });
});
