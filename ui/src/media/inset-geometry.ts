/** The combined video's picture and where the response sits in it. */

export const COMPOSITION_WIDTH = 1280;
export const COMPOSITION_HEIGHT = 720;

const INSET_WIDTH_FACTOR = 0.3;
const INSET_MARGIN = 24;

export interface InsetRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The response inset: 30% of the picture's width, the response's own aspect ratio, 24 px from
 * the right and bottom edges. A response that reports no size counts as 1 x 1; a very tall one
 * runs off the top edge, which is left as it is rather than squashed.
 */
export function insetGeometry(videoWidth: number, videoHeight: number): InsetRect {
  const width = COMPOSITION_WIDTH * INSET_WIDTH_FACTOR;
  const height = (width / Math.max(videoWidth, 1)) * Math.max(videoHeight, 1);
  return {
    x: COMPOSITION_WIDTH - width - INSET_MARGIN,
    y: COMPOSITION_HEIGHT - height - INSET_MARGIN,
    width,
    height,
  };
}
