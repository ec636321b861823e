/*
 * Turns one decoded picture into PNG bytes. It first converts the picture into an RGB24 picture of
 * the same size. That picture then goes through a PNG encoder opened for this call, and the one
 * packet it gives back is copied out as the image. Scaling and encoding failures come back as
 * messages, and a failed encoder allocation throws bad_alloc.
 */
#include "core/video/png_poster.hpp"

#include "core/video/picture_scaler.hpp"

namespace parlivo::video {

std::expected<std::string, std::string> encode_png(const AVFrame& picture) {
    const Frame rgb = make_picture(picture.width, picture.height, AV_PIX_FMT_RGB24);
    // A new scaler for each call, so its conversion context is made once for this picture's size,
    // format and colours.
    PictureScaler scaler;
    if (auto converted = scaler.scale(picture, *rgb); !converted) return std::unexpected(converted.error());

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) return std::unexpected("no PNG encoder");
    const CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw std::bad_alloc();
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    // An encoder needs a time base before it opens; a single still needs nothing finer than one
    // second.
    encoder->time_base = {1, 1};
    if (const int error = avcodec_open2(encoder.get(), codec, nullptr); error < 0) {
        return std::unexpected(libav_error("avcodec_open2 (png)", error));
    }
    if (const int error = avcodec_send_frame(encoder.get(), rgb.get()); error < 0) {
        return std::unexpected(libav_error("avcodec_send_frame (png)", error));
    }
    const Packet packet = make_packet();
    // PNG codes each picture on its own, so the packet for the one frame sent can be read straight
    // away, with no drain.
    if (const int error = avcodec_receive_packet(encoder.get(), packet.get()); error < 0) {
        return std::unexpected(libav_error("avcodec_receive_packet (png)", error));
    }
    return std::string(reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size));
}

}  // namespace parlivo::video
