/** Opus runs at 48 kHz; a context at that rate spares a resampling step. */
export const RECORDING_SAMPLE_RATE = 48_000;

/**
 * An audio context created and resumed at once. The web view leaves a context suspended (and
 * its resume() unsettled) outside a user gesture, so call this inside the click handler that
 * starts the work, and hand the context on.
 */
export function createGestureAudioContext(): AudioContext {
  const context = new AudioContext({ sampleRate: RECORDING_SAMPLE_RATE });
  void context.resume().catch(() => undefined);
  return context;
}
