import { useEffect, useRef, type RefObject } from "react";

interface LivePreviewProps {
  stream: MediaStream | null;
  videoRef?: RefObject<HTMLVideoElement> | undefined;
}

/** The live camera, muted and without controls. */
export function LivePreview({ stream, videoRef }: LivePreviewProps) {
  const ownRef = useRef<HTMLVideoElement>(null);
  const ref = videoRef ?? ownRef;
  useEffect(() => {
    const video = ref.current;
    if (video && video.srcObject !== stream) video.srcObject = stream;
  }, [ref, stream]);
  return <video ref={ref} autoPlay playsInline muted className="preview-video" />;
}
