import { FileVideo } from "../../media/FileVideo";

export interface PlaybackVideo {
  title: string;
  videoSrc: string;
}

export interface PlaybackOverlayProps {
  video: PlaybackVideo;
  onClose(): void;
}

/** Plays a combined practice video. Only "Close" ends it, so a stray click cannot cut a session. */
export function PlaybackOverlay({ video, onClose }: PlaybackOverlayProps) {
  return (
    <div className="confirm-overlay" role="dialog" aria-modal="true">
      <div className="playback-card">
        <div className="toolbar">
          <div>
            <p className="eyebrow">Combined practice video</p>
            <h2>{video.title}</h2>
          </div>
          <button type="button" className="secondary-button" onClick={onClose}>
            Close
          </button>
        </div>
        <FileVideo className="preview-video" src={video.videoSrc} controls autoPlay />
      </div>
    </div>
  );
}
