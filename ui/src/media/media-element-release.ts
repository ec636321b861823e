/**
 * Lets a media element go of its file and decoder. The web view keeps an element's player, with
 * its decoding threads and buffers, for as long as the element lives, even after it has left
 * the page; removing the source and reloading ends the player now.
 */
export function releaseMediaFile(video: HTMLMediaElement): void {
  video.removeAttribute("src");
  video.load();
}
