import { useLayoutEffect, useRef, type VideoHTMLAttributes } from "react";
import { releaseMediaFile } from "./media-element-release";

/** A <video> playing a file that lets go of it, decoder and all, when it leaves the page. */
export function FileVideo(props: VideoHTMLAttributes<HTMLVideoElement> & { src: string }) {
  const ref = useRef<HTMLVideoElement>(null);
  useLayoutEffect(() => {
    const video = ref.current;
    return () => {
      if (video) releaseMediaFile(video);
    };
  }, []);
  return <video ref={ref} {...props} />;
}
