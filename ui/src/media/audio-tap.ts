/**
 * Taps an audio graph for the recorder: an AudioWorklet node without outputs that posts planar
 * stereo chunks of float samples to the page. It has no outputs, so nothing it taps is heard.
 */

const TAP_PROCESSOR_NAME = "parlivo-audio-tap";
export const TAP_CHANNELS = 2;
/**
 * Chunks of exactly one 20 ms Opus frame: the web view's encoder turns each input chunk into one
 * packet, so any other size would make the sound run short of its timestamps.
 */
export const TAP_CHUNK_SECONDS = 0.02;

// Runs on the audio rendering thread; an unconnected or mono input is padded to stereo.
const TAP_PROCESSOR_SOURCE = `
class AudioTapProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.chunkFrames = options.processorOptions.chunkFrames;
    this.planes = [];
    for (let channel = 0; channel < ${TAP_CHANNELS}; channel += 1) this.planes.push(new Float32Array(this.chunkFrames));
    this.filled = 0;
    this.open = true;
    this.port.onmessage = () => { this.open = false; };
  }
  process(inputs) {
    if (!this.open) return false;
    const input = inputs[0] || [];
    const frames = input[0] ? input[0].length : 128;
    let offset = 0;
    while (offset < frames) {
      const take = Math.min(frames - offset, this.chunkFrames - this.filled);
      for (let channel = 0; channel < ${TAP_CHANNELS}; channel += 1) {
        const source = input[channel] || input[0];
        const plane = this.planes[channel];
        if (source) plane.set(source.subarray(offset, offset + take), this.filled);
        else plane.fill(0, this.filled, this.filled + take);
      }
      this.filled += take;
      offset += take;
      if (this.filled === this.chunkFrames) {
        const chunk = new Float32Array(${TAP_CHANNELS} * this.chunkFrames);
        for (let channel = 0; channel < ${TAP_CHANNELS}; channel += 1) chunk.set(this.planes[channel], channel * this.chunkFrames);
        this.port.postMessage(chunk, [chunk.buffer]);
        this.filled = 0;
      }
    }
    return true;
  }
}
registerProcessor("${TAP_PROCESSOR_NAME}", AudioTapProcessor);
`;

export interface AudioTap {
  /** Stops the chunks and detaches the tap from its sources. */
  close(): void;
}

/** Receives one chunk: channel planes one after the other, `frames` samples each. */
export type AudioChunkHandler = (planar: Float32Array<ArrayBuffer>, frames: number) => void;

/**
 * Starts tapping `sources` (their outputs are summed). The worklet module is loaded from a Blob
 * URL so that it ships inside the interface's single script.
 */
export async function openAudioTap(
  context: AudioContext,
  sources: readonly AudioNode[],
  onChunk: AudioChunkHandler,
): Promise<AudioTap> {
  const moduleUrl = URL.createObjectURL(new Blob([TAP_PROCESSOR_SOURCE], { type: "text/javascript" }));
  try {
    await context.audioWorklet.addModule(moduleUrl);
  } finally {
    URL.revokeObjectURL(moduleUrl);
  }
  const node = new AudioWorkletNode(context, TAP_PROCESSOR_NAME, {
    numberOfInputs: 1,
    numberOfOutputs: 0,
    channelCount: TAP_CHANNELS,
    channelCountMode: "explicit",
    channelInterpretation: "speakers",
    processorOptions: { chunkFrames: Math.round(context.sampleRate * TAP_CHUNK_SECONDS) },
  });
  node.port.onmessage = (event: MessageEvent<Float32Array<ArrayBuffer>>) => onChunk(event.data, event.data.length / TAP_CHANNELS);
  for (const source of sources) source.connect(node);
  let closed = false;
  return {
    close() {
      if (closed) return;
      closed = true;
      node.port.onmessage = null;
      node.port.postMessage("close");
      for (const source of sources) {
        try {
          source.disconnect(node);
        } catch {
          // Already disconnected, for instance by a closed context.
        }
      }
    },
  };
}
