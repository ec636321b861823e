/*
 * Opens a file with a decoder for its picture stream and, when possible, one for its sound, then
 * hands out decoded frames one at a time. next() loops through three states: receiving from the
 * decoder that last took a packet, flushing the decoders at the end of the file, and reading the
 * next packet. draining_, at_end_ and sound_flushed_ keep its place between calls. frame_ is
 * reused, so each returned DecodedFrame points into it and is overwritten by the following call.
 */
#include "core/video/media_decoder.hpp"

#include <utility>

namespace parlivo::video {
namespace {

std::expected<CodecContext, std::string> open_decoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) {
        return std::unexpected(std::string("no decoder for ") + avcodec_get_name(stream.codecpar->codec_id));
    }
    CodecContext decoder(avcodec_alloc_context3(codec));
    // Running out of memory throws, as make_frame does; other failures return their cause.
    if (!decoder) throw std::bad_alloc();
    if (const int error = avcodec_parameters_to_context(decoder.get(), stream.codecpar); error < 0) {
        return std::unexpected(libav_error("avcodec_parameters_to_context", error));
    }
    // Gives the decoder the stream's time base, the same one seconds_of_frame converts timestamps
    // with.
    decoder->pkt_timebase = stream.time_base;
    // One thread: decoding is a small share of the work and runs beside the encoder anyway.
    decoder->thread_count = 1;
    if (const int error = avcodec_open2(decoder.get(), codec, nullptr); error < 0) {
        return std::unexpected(libav_error("avcodec_open2", error));
    }
    return decoder;
}

}  // namespace

std::expected<MediaDecoder, std::string> MediaDecoder::open(const std::filesystem::path& path, double picture_start) {
    auto input = open_media_input(path);
    if (!input) return std::unexpected(input.error());
    auto picture_decoder = open_decoder(*input->format->streams[input->picture_stream]);
    if (!picture_decoder) return std::unexpected(picture_decoder.error());
    // Sound that cannot be decoded is left out, as a player plays the picture of such a file.
    CodecContext sound_decoder;
    if (input->sound_stream >= 0) {
        if (auto opened = open_decoder(*input->format->streams[input->sound_stream])) sound_decoder = std::move(*opened);
    }
    return MediaDecoder(std::move(*input), std::move(*picture_decoder), std::move(sound_decoder), picture_start);
}

MediaDecoder::MediaDecoder(MediaInput input, CodecContext picture_decoder, CodecContext sound_decoder,
                           double picture_start)
    : input_(std::move(input)),
      picture_decoder_(std::move(picture_decoder)),
      sound_decoder_(std::move(sound_decoder)),
      picture_start_(picture_start) {}

AVCodecContext* MediaDecoder::decoder_of(int stream) const noexcept {
    if (stream == input_.picture_stream) return picture_decoder_.get();
    if (stream == input_.sound_stream) return sound_decoder_.get();
    return nullptr;
}

double MediaDecoder::seconds_of_frame(int stream) const {
    // Without a timestamp a picture stays where the one before it was; sound is placed by its
    // sample count after its first piece anyway.
    if (frame_->best_effort_timestamp == AV_NOPTS_VALUE) return last_picture_seconds_;
    // Example: timestamp 3003 in a 1/30000 time base with picture_start 0.1 gives 0.1001 − 0.1 =
    // 0.0001 s.
    return seconds_of(frame_->best_effort_timestamp, input_.format->streams[stream]->time_base) - picture_start_;
}

std::expected<std::optional<DecodedFrame>, std::string> MediaDecoder::next() {
    for (;;) {
        // One packet can yield several frames, so each call takes one frame and returns; the same
        // decoder is asked again on the next call until it has no more.
        if (draining_ != nullptr) {
            // frame_ still holds the frame returned last time and must be emptied before it is
            // filled again.
            av_frame_unref(frame_.get());
            const int received = avcodec_receive_frame(draining_, frame_.get());
            if (received == 0) {
                const bool picture = draining_ == picture_decoder_.get();
                const int stream = picture ? input_.picture_stream : input_.sound_stream;
                const double seconds = seconds_of_frame(stream);
                // Only pictures update the fallback time used for frames without timestamps.
                if (picture) last_picture_seconds_ = seconds;
                return DecodedFrame{picture ? DecodedFrame::Kind::picture : DecodedFrame::Kind::sound, frame_.get(), seconds};
            }
            // EAGAIN means the decoder needs another packet and EOF that a flushed decoder is
            // empty. Invalid data is taken as a damaged packet and skipped; anything else ends
            // decoding.
            if (received != AVERROR(EAGAIN) && received != AVERROR_EOF && received != AVERROR_INVALIDDATA) {
                return std::unexpected(libav_error("avcodec_receive_frame", received));
            }
            draining_ = nullptr;
        }
        if (at_end_) {
            // Flush the sound decoder once the picture decoder has given its last frame.
            if (sound_decoder_ && !sound_flushed_) {
                sound_flushed_ = true;
                avcodec_send_packet(sound_decoder_.get(), nullptr);
                draining_ = sound_decoder_.get();
                continue;
            }
            // From here on every call returns empty.
            return std::nullopt;
        }
        const int read = av_read_frame(input_.format.get(), packet_.get());
        if (read == AVERROR_EOF) {
            at_end_ = true;
            avcodec_send_packet(picture_decoder_.get(), nullptr);
            draining_ = picture_decoder_.get();
            continue;
        }
        if (read < 0) return std::unexpected(libav_error("av_read_frame", read));
        AVCodecContext* decoder = decoder_of(packet_->stream_index);
        if (decoder != nullptr) {
            const int sent = avcodec_send_packet(decoder, packet_.get());
            // A damaged packet is not an error; the decoder is still drained for whatever it
            // holds.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_.get());
                return std::unexpected(libav_error("avcodec_send_packet", sent));
            }
            draining_ = decoder;
        }
        // Releases the packet's data so av_read_frame can refill packet_ on the next pass.
        av_packet_unref(packet_.get());
    }
}

}  // namespace parlivo::video
