import { vi } from "vitest";

/**
 * A stand-in for the web view's AudioContext that keeps every context made, so that tests can
 * count them and see which were closed. `level` is what each analyser hears (every sample).
 */
export class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  static level = 0;
  state: AudioContextState = "running";
  readonly sources: { stream: MediaStream; disconnect: ReturnType<typeof vi.fn> }[] = [];
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createMediaStreamSource(stream: MediaStream) {
    const source = { stream, connect: vi.fn(), disconnect: vi.fn() };
    this.sources.push(source);
    return source;
  }
  createAnalyser() {
    return {
      fftSize: 2048,
      getFloatTimeDomainData: (samples: Float32Array) => samples.fill(FakeAudioContext.level),
    };
  }
  close = vi.fn(() => {
    this.state = "closed";
    return Promise.resolve();
  });
}

/** Installs the fake for the current test file; contexts made so far are forgotten. */
export function installFakeAudioContext(): typeof FakeAudioContext {
  FakeAudioContext.made = [];
  FakeAudioContext.level = 0;
  vi.stubGlobal("AudioContext", FakeAudioContext);
  return FakeAudioContext;
}
