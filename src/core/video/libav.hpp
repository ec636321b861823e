#pragma once

// The one home of FFmpeg's resources: every kind the composer uses has one owner here, which
// frees it with the library's own function. Nothing else in the composer frees a libav object.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <string_view>

namespace parlivo::video {

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
// A demuxer opened on a file.
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatCloser>;

struct OutputFormatFree {
    void operator()(AVFormatContext* context) const noexcept { avformat_free_context(context); }
};
// A muxer; its I/O context is owned separately (IoContext).
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatFree>;

struct IoContextFree {
    void operator()(AVIOContext* io) const noexcept {
        if (io != nullptr) av_freep(static_cast<void*>(&io->buffer));
        avio_context_free(&io);
    }
};
// A custom I/O context together with the buffer it was made with.
using IoContext = std::unique_ptr<AVIOContext, IoContextFree>;

struct CodecContextFree {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct FrameFree {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct ScaleContextFree {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};
using ScaleContext = std::unique_ptr<SwsContext, ScaleContextFree>;

struct ResampleContextFree {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};
using ResampleContext = std::unique_ptr<SwrContext, ResampleContextFree>;

// An empty frame or packet; throws std::bad_alloc when there is no memory, as `new` would.
[[nodiscard]] Frame make_frame();
[[nodiscard]] Packet make_packet();

// A new reference to the same picture or samples.
[[nodiscard]] Frame reference_to(const AVFrame& frame);

// A picture of the given size and format with buffers of its own.
[[nodiscard]] Frame make_picture(int width, int height, AVPixelFormat format);

// FFmpeg's description of an error code, after the name of the call that returned it:
// "avcodec_open2: Invalid argument".
[[nodiscard]] std::string libav_error(std::string_view call, int code);

// A time in seconds from a stream timestamp.
[[nodiscard]] inline double seconds_of(std::int64_t timestamp, AVRational time_base) {
    return static_cast<double>(timestamp) * av_q2d(time_base);
}

}  // namespace parlivo::video
