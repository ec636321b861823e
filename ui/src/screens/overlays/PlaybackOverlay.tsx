import { useId } from "react";
import { FileVideo } from "../../media/FileVideo";
import { ModalDialog } from "./ModalDialog";

export interface PlaybackVideo {
  title: string;
  videoSrc: string;
}

export interface PlaybackOverlayProps {
  video: PlaybackVideo;
  onClose(): void;
}

/**
 * Plays a combined practice video. "Close", or Escape as Close, ends it; a click beside the card
 * does not, so a stray click cannot cut a session.
 */
export function PlaybackOverlay({ video, onClose }: PlaybackOverlayProps) {
  const headingId = useId();
  return (
    <ModalDialog labelId={headingId} cardClassName="playback-card" onCancel={onClose}>
      <div className="toolbar">
        <div>
          <p className="eyebrow">Combined practice video</p>
          <h2 id={headingId}>{video.title}</h2>
        </div>
        <button type="button" className="secondary-button" data-initial-focus onClick={onClose}>
          Close
        </button>
      </div>
      <FileVideo className="preview-video" src={video.videoSrc} controls autoPlay />
    </ModalDialog>
  );
}
