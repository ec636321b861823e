/** How often a release looks at a busy element. */
export const RELEASE_CHECK_MS = 500;

/**
 * How long a release waits for a busy element to come to rest. One still busy after this is left
 * as it is, to end with the element itself: ending it later could still deadlock the page.
 */
export const RELEASE_WAIT_MS = 60_000;

/**
 * The element has no player busy: none at all (never given a file, no usable source, or failed),
 * or one that shows a frame and is not seeking.
 */
function atRest(video: HTMLMediaElement): boolean {
  if (video.error !== null) return true;
  const { networkState } = video;
  if (networkState === HTMLMediaElement.NETWORK_EMPTY || networkState === HTMLMediaElement.NETWORK_NO_SOURCE) return true;
  return video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA && !video.seeking;
}

/**
 * Lets a media element go of its file and decoder. The web view keeps an element's player, with
 * its decoding threads and buffers, for as long as the element lives, even after it has left
 * the page; removing the source and reloading ends the player.
 *
 * A player still loading its first frame, or seeking, calls on the page's thread from its own, and
 * ending it then deadlocks the page (a player unmounted a tenth of a second after it was mounted
 * did). Such a player is ended once it has been at rest through two looks in a row; until then,
 * or if it never comes to rest, it stays as it is. A player at rest is ended at once.
 */
export function releaseMediaFile(video: HTMLMediaElement): void {
  if (atRest(video)) {
    endPlayer(video);
    return;
  }
  let restingLooks = 0;
  let looksLeft = RELEASE_WAIT_MS / RELEASE_CHECK_MS;
  const look = setInterval(() => {
    restingLooks = atRest(video) ? restingLooks + 1 : 0;
    looksLeft -= 1;
    if (restingLooks >= 2) endPlayer(video);
    if (restingLooks >= 2 || looksLeft === 0) clearInterval(look);
  }, RELEASE_CHECK_MS);
}

function endPlayer(video: HTMLMediaElement): void {
  video.removeAttribute("src");
  video.load();
}
