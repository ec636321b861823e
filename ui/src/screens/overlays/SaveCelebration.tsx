const RAYS = ["a", "b", "c", "d", "e", "f", "g", "h"] as const;
const PARTICLES = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"] as const;

/** The burst after a save. Its angles, paths and timing all live in the style sheet, by class. */
export function SaveCelebration() {
  return (
    <div className="save-celebration" aria-live="polite">
      <div className="celebration-backdrop" />
      <div className="celebration-core-glow" />
      {RAYS.map((letter) => (
        <span key={letter} className={`celebration-ray celebration-ray-${letter}`} />
      ))}
      {PARTICLES.map((letter) => (
        <span key={letter} className={`celebration-particle celebration-particle-${letter}`} />
      ))}
      <div className="celebration-copy">
        <strong>You did it.</strong>
        <p>Your brave moment is saved.</p>
      </div>
    </div>
  );
}
