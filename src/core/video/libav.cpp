/*
 * Creates the FFmpeg frames and packets the composer uses, handing each to its owning pointer at
 * once, and formats FFmpeg error codes as messages. Any allocation failure, including a failed
 * reference or buffer, throws std::bad_alloc, as plain memory exhaustion would.
 */
#include "core/video/libav.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <new>

namespace parlivo::video {

Frame make_frame() {
    Frame frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

Packet make_packet() {
    Packet packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

Frame reference_to(const AVFrame& frame) {
    Frame copy = make_frame();
    if (av_frame_ref(copy.get(), &frame) < 0) throw std::bad_alloc();
    return copy;
}

Frame make_picture(int width, int height, AVPixelFormat format) {
    Frame picture = make_frame();
    picture->width = width;
    picture->height = height;
    picture->format = format;
    // Alignment 0 lets FFmpeg choose the buffers' alignment.
    if (av_frame_get_buffer(picture.get(), 0) < 0) throw std::bad_alloc();
    return picture;
}

std::string libav_error(std::string_view call, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string message(call);
    message += ": ";
    message += text;
    return message;
}

}  // namespace parlivo::video
