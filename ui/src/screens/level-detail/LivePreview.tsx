import { useLayoutEffect, useRef, type RefObject } from "react";

interface LivePreviewProps {
  stream: MediaStream | null;
  videoRef?: RefObject<HTMLVideoElement> | undefined;
}

/** The live camera, muted and without controls. */
export function LivePreview({ stream, videoRef }: LivePreviewProps) {
  const ownRef = useRef<HTMLVideoElement>(null);
  const ref = videoRef ?? ownRef;
  useLayoutEffect(() => {
    const video = ref.current;
    if (!video) return undefined;
    video.srcObject = stream;
    // Released before the element leaves the page: the web view pauses a removed element, and
    // pausing a live stream can deadlock its software video path.
    return () => {
      video.srcObject = null;
    };
  }, [ref, stream]);
  return <video ref={ref} autoPlay playsInline muted className="preview-video" />;
}
