/*
 * Opens media files and measures where their pictures and sound lie on each file's clock.
 * open_media_input opens the container, reads its stream info and picks the best video stream,
 * then the best audio stream related to it. scan_media_timeline reads every packet without
 * decoding. It keeps the earliest picture timestamp and the latest end of any counted packet, and
 * reports the span from the first to the second.
 */
#include "core/video/media_input.hpp"

#include <algorithm>
#include <limits>

namespace parlivo::video {

std::expected<MediaInput, std::string> open_media_input(const std::filesystem::path& path) {
    AVFormatContext* opened = nullptr;
    if (const int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); error < 0) {
        return std::unexpected(libav_error("avformat_open_input", error));
    }
    // Ownership passes to InputFormat at once, so each later early return closes the file.
    MediaInput input{InputFormat(opened)};
    if (const int error = avformat_find_stream_info(input.format.get(), nullptr); error < 0) {
        return std::unexpected(libav_error("avformat_find_stream_info", error));
    }
    input.picture_stream = av_find_best_stream(input.format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input.picture_stream < 0) return std::unexpected(libav_error("av_find_best_stream (video)", input.picture_stream));
    // av_find_best_stream gives a negative error code when there is no audio; each such code
    // becomes -1.
    input.sound_stream = std::max(-1, av_find_best_stream(input.format.get(), AVMEDIA_TYPE_AUDIO, -1, input.picture_stream, nullptr, 0));
    return input;
}

std::expected<MediaTimeline, std::string> scan_media_timeline(const std::filesystem::path& path) {
    auto input = open_media_input(path);
    if (!input) return std::unexpected(input.error());
    AVFormatContext& format = *input->format;

    constexpr double unknown = std::numeric_limits<double>::infinity();
    double picture_start = unknown;
    double end = -unknown;
    bool has_sound_packets = false;
    const Packet packet = make_packet();
    for (;;) {
        const int error = av_read_frame(&format, packet.get());
        if (error == AVERROR_EOF) break;
        if (error < 0) return std::unexpected(libav_error("av_read_frame", error));
        const int stream = packet->stream_index;
        // The presentation time is preferred; the decoding time stands in when it is missing.
        const std::int64_t timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Packets that the container marks for discarding (encoder priming) are never shown.
        const bool counted = (stream == input->picture_stream || stream == input->sound_stream) &&
                             timestamp != AV_NOPTS_VALUE && (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
        if (counted) {
            const AVStream& media = *format.streams[stream];
            const double start = seconds_of(timestamp, media.time_base);
            double duration = seconds_of(packet->duration, media.time_base);
            // Blocks of a WebM often state no duration of their own: a picture then lasts one frame period.
            if (duration <= 0 && stream == input->picture_stream && media.avg_frame_rate.num > 0) {
                // Example: an average of 30 frames per second gives each picture 1/30 s.
                duration = av_q2d(av_inv_q(media.avg_frame_rate));
            }
            end = std::max(end, start + duration);
            if (stream == input->picture_stream) picture_start = std::min(picture_start, start);
            if (stream == input->sound_stream) has_sound_packets = true;
        }
        av_packet_unref(packet.get());
    }
    // Still infinite means no picture packet with a timestamp was counted.
    if (picture_start == unknown) return std::unexpected("no picture in the file");
    // Example: first picture at 0.5 s and latest end at 10.5 s give 10 s; an end before the first
    // picture gives 0.
    return MediaTimeline{picture_start, std::max(0.0, end - picture_start), has_sound_packets};
}

}  // namespace parlivo::video
