#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/file_io.hpp"
#include "core/video/libav.hpp"

namespace parlivo::video {

// The combined video's encoding.
inline constexpr int frames_per_second = 30;
inline constexpr std::int64_t picture_bits_per_second = 2'500'000;
inline constexpr int key_frame_interval = 2 * frames_per_second;
inline constexpr std::int64_t sound_bits_per_second = 128'000;
inline constexpr const char* combined_video_mime_type = "video/webm;codecs=vp8,opus";
// libvpx's real-time speed: the fastest, which still meets the picture-quality goal at the
// target bitrate (bench/combined_video_bench.cpp measures both).
inline constexpr int picture_encoder_speed = 16;

// Threads for the picture encoder: the cores but one, which decodes and paints beside it. No
// more: libvpx's threads wait for each other by spinning, which on a busy machine costs far
// more than it gains.
[[nodiscard]] int picture_encoder_threads();

// Encodes composed pictures (VP8) and mixed sound (Opus) and muxes them into a WebM file that
// stays hidden until commit(); a writer dropped before then leaves no file behind.
class WebmWriter {
public:
    // Writes into `file`.
    [[nodiscard]] static std::expected<WebmWriter, std::string> create(core::AtomicFile file);

    // A 1280 x 720 YUV 4:2:0 picture whose pts is its frame number.
    [[nodiscard]] std::expected<void, std::string> write_picture(const AVFrame& picture);
    // 48 kHz stereo interleaved float samples whose pts is the first sample's number; every
    // piece but the last holds sound_piece_samples().
    [[nodiscard]] std::expected<void, std::string> write_sound(const AVFrame& piece);
    [[nodiscard]] int sound_piece_samples() const noexcept { return sound_encoder_->frame_size; }

    // Drains both encoders and completes the file, still under its hidden name.
    [[nodiscard]] std::expected<void, std::string> finish();
    // Puts the finished file in place under its name.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    WebmWriter() = default;

    [[nodiscard]] std::expected<void, std::string> encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* input);

    // Where the muxer's bytes go; held by pointer, since the I/O context keeps its address.
    struct FileSink {
        core::AtomicFile file;
        std::error_code error;  // the first failure to write or seek
    };

    std::unique_ptr<FileSink> sink_;
    IoContext io_;
    OutputFormat muxer_;
    CodecContext picture_encoder_;
    CodecContext sound_encoder_;
    AVStream* picture_stream_ = nullptr;
    AVStream* sound_stream_ = nullptr;
    Packet packet_ = make_packet();
};

}  // namespace parlivo::video
