import type { RefObject } from "react";

/**
 * Smoothly brings the element to the top of the view after `frames` animation frames, nested
 * so that a screen switched in the same event has been laid out before it is scrolled to.
 */
export function scrollToTopAfterFrames(target: RefObject<HTMLElement | null>, frames: number): void {
  if (frames > 0) {
    requestAnimationFrame(() => scrollToTopAfterFrames(target, frames - 1));
    return;
  }
  target.current?.scrollIntoView({ behavior: "smooth", block: "start" });
}
