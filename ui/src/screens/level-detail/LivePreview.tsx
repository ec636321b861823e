import { useLayoutEffect, useRef, type RefObject } from "react";

interface LivePreviewProps {
  stream: MediaStream | null;
  videoRef?: RefObject<HTMLVideoElement> | undefined;
  /** Seconds left before recording starts, shown over the picture; null without a countdown. */
  countdown?: number | null;
}

/**
 * The live camera, muted and without controls, mirrored as people expect to see themselves. Only
 * the preview is mirrored: the recorder paints the camera from an element of its own.
 */
export function LivePreview({ stream, videoRef, countdown = null }: LivePreviewProps) {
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
  return (
    <div className="live-preview">
      <video ref={ref} autoPlay playsInline muted className="preview-video live-preview-video" />
      {countdown !== null && (
        <div className="countdown" aria-hidden="true">
          {countdown}
        </div>
      )}
    </div>
  );
}
