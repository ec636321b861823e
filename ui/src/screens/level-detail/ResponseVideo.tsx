import { FileVideo } from "../../media/FileVideo";

/** A recorded response's player; a new source makes a new element rather than reloading the old one. */
export function ResponseVideo({ src }: { src: string }) {
  return <FileVideo key={src} src={src} controls preload="metadata" className="preview-video" />;
}
