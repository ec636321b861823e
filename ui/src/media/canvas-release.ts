/**
 * Frees a canvas's pixels now. The web view keeps a dropped canvas's backing store until a
 * garbage collection, which a day of takes reaches only rarely: a 1280 x 720 poster alone is
 * 3.5 MB a take.
 */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}
