import { useLayoutEffect, useRef, type VideoHTMLAttributes } from "react";
import { releaseMediaFile } from "./media-element-release";

/**
 * A <video> playing a file that lets go of it, decoder and all, when it leaves the page. A new
 * file takes a new element, so that the old one is let go of in the same careful way.
 */
export function FileVideo(props: VideoHTMLAttributes<HTMLVideoElement> & { src: string }) {
  const ref = useRef<HTMLVideoElement>(null);
  useLayoutEffect(() => {
    const video = ref.current;
    return () => {
      if (video) releaseMediaFile(video);
    };
  }, [props.src]);
  return <video key={props.src} ref={ref} {...props} />;
}
