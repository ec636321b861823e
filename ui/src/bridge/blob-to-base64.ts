/**
 * Standard Base64 (with padding, no line breaks) of all of a blob's bytes. The web view's own
 * data-URL encoder does the work natively, which keeps a minute of 720p video quick to encode.
 */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const dataUrl = String(reader.result);
      // The media type may itself hold commas ("codecs=vp8,opus"); Base64 never does.
      resolve(dataUrl.slice(dataUrl.lastIndexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the media data."));
    reader.readAsDataURL(blob);
  });
}
