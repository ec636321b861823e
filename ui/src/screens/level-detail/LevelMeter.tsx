import { useEffect, useRef } from "react";

/** Levels below this many decibels show as silence; the meter spans the range up to full scale. */
const FLOOR_DB = -60;

/** How loud a block of samples is, from 0 (silence) to 1 (full scale), on a decibel scale. */
export function loudness(samples: Float32Array): number {
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  const rms = Math.sqrt(sum / Math.max(1, samples.length));
  if (rms === 0) return 0;
  return Math.min(1, Math.max(0, (20 * Math.log10(rms) - FLOOR_DB) / -FLOOR_DB));
}

/**
 * The microphone's level while the take's stream is live. One analyser on the stream, read once
 * a frame into the meter element directly (no render per frame); it is released with the stream.
 */
export function LevelMeter({ stream }: { stream: MediaStream }) {
  const meterRef = useRef<HTMLMeterElement>(null);
  useEffect(() => {
    if (stream.getAudioTracks().length === 0) return undefined;
    // A capture is running, so the web view lets this context run without a gesture.
    const context = new AudioContext();
    const source = context.createMediaStreamSource(stream);
    const analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    source.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let frame = 0;
    const read = () => {
      analyser.getFloatTimeDomainData(samples);
      if (meterRef.current) meterRef.current.value = loudness(samples);
      frame = requestAnimationFrame(read);
    };
    frame = requestAnimationFrame(read);
    return () => {
      cancelAnimationFrame(frame);
      source.disconnect();
      void context.close().catch(() => undefined);
    };
  }, [stream]);
  return (
    <label className="level-meter">
      <span>Microphone level</span>
      <meter ref={meterRef} min={0} max={1} low={0.75} high={0.9} optimum={0.5} value={0} />
    </label>
  );
}
