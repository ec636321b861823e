import { useEffect, useState } from "react";
import { capturePosterFrame } from "../../media/poster-frame";

export interface CompositePreviewProps {
  videoSrc: string;
  posterSrc?: string | null;
  title: string;
}

/** A saved combined video's picture: its stored poster, or else a frame taken from the video. */
export function CompositePreview({ videoSrc, posterSrc, title }: CompositePreviewProps) {
  const [capturedUrl, setCapturedUrl] = useState<string | null>(null);

  useEffect(() => {
    if (posterSrc) return;
    let current = true;
    let objectUrl: string | null = null;
    capturePosterFrame(videoSrc).then(
      (frame) => {
        if (!current) return;
        objectUrl = URL.createObjectURL(frame);
        setCapturedUrl(objectUrl);
      },
      () => undefined, // no frame: the placeholder stays
    );
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
      setCapturedUrl(null);
    };
  }, [videoSrc, posterSrc]);

  const imageSrc = posterSrc || capturedUrl;
  return imageSrc ? (
    <img className="scenario-thumb-image" src={imageSrc} alt={`${title} combined video preview`} />
  ) : (
    <span className="scenario-placeholder">Combined video preview</span>
  );
}
