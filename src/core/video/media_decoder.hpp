#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/video/libav.hpp"
#include "core/video/media_input.hpp"

namespace parlivo::video {

// One decoded picture or piece of sound, on the file's clock shifted so that its first picture
// is at 0 s. The frame stays valid until the next call of MediaDecoder::next.
struct DecodedFrame {
    enum class Kind { picture, sound };
    Kind kind;
    const AVFrame* frame;
    double seconds;
};

// Decodes a file's picture stream and sound stream together, in the order the file holds them.
// A damaged packet is skipped as a player would; any other failure ends decoding with its cause.
class MediaDecoder {
public:
    [[nodiscard]] static std::expected<MediaDecoder, std::string> open(const std::filesystem::path& path,
                                                                      double picture_start);

    // The next frame of either kind; empty once the file is done.
    [[nodiscard]] std::expected<std::optional<DecodedFrame>, std::string> next();

    [[nodiscard]] bool has_sound() const noexcept { return sound_decoder_ != nullptr; }
    [[nodiscard]] const AVCodecContext& sound_format() const noexcept { return *sound_decoder_; }

private:
    MediaDecoder(MediaInput input, CodecContext picture_decoder, CodecContext sound_decoder, double picture_start);

    // The decoder for a stream of the file, or nullptr for a stream the composer does not use.
    [[nodiscard]] AVCodecContext* decoder_of(int stream) const noexcept;
    [[nodiscard]] double seconds_of_frame(int stream) const;

    MediaInput input_;
    CodecContext picture_decoder_;
    CodecContext sound_decoder_;
    double picture_start_;
    Packet packet_ = make_packet();
    Frame frame_ = make_frame();
    AVCodecContext* draining_ = nullptr;  // the decoder that may still hold frames of the last packet
    bool at_end_ = false;
    bool sound_flushed_ = false;
    double last_picture_seconds_ = 0;
};

}  // namespace parlivo::video
