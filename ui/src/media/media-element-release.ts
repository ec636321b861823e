/**
 * How long a release waits for a file still loading. An element that is still loading after this
 * is left as it is, to end with the element itself: a later release could deadlock the page.
 */
export const RELEASE_WAIT_MS = 60_000;

/** What ends the loading of a file, one way or another. */
const LOADING_ENDS = ["suspend", "error", "abort", "emptied"] as const;

/**
 * Lets a media element go of its file and decoder. The web view keeps an element's player, with
 * its decoding threads and buffers, for as long as the element lives, even after it has left
 * the page; removing the source and reloading ends the player now.
 *
 * Not while the file is still loading, though: the web view then stops the player's pipeline
 * without first releasing a frame that waits to be drawn, and the page deadlocks on it. Such an
 * element lets go once its loading has ended.
 */
export function releaseMediaFile(video: HTMLMediaElement): void {
  if (video.networkState !== HTMLMediaElement.NETWORK_LOADING) {
    endPlayer(video);
    return;
  }
  const stopWaiting = () => {
    clearTimeout(giveUp);
    for (const event of LOADING_ENDS) video.removeEventListener(event, onLoadingEvent);
  };
  const onLoadingEvent = () => {
    if (video.networkState === HTMLMediaElement.NETWORK_LOADING) return;
    stopWaiting();
    endPlayer(video);
  };
  const giveUp = setTimeout(stopWaiting, RELEASE_WAIT_MS);
  for (const event of LOADING_ENDS) video.addEventListener(event, onLoadingEvent);
}

function endPlayer(video: HTMLMediaElement): void {
  video.removeAttribute("src");
  video.load();
}
