/*
 * Converts a picture to the target's size and pixel format with libswscale and bilinear scaling.
 * One context is kept and rebuilt only when the conversion differs from the last one: source size,
 * format, colour matrix or range, or target size or format. The source's matrix and range come
 * from its frame tags. The target always gets BT.601 coefficients, full range only when its format
 * is RGB.
 */
#include "core/video/picture_scaler.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace parlivo::video {
namespace {

bool is_rgb(int format) {
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return description != nullptr && (description->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool is_full_range(const AVFrame& picture) {
    // The YUVJ formats are full range whatever the frame's color_range says.
    return picture.color_range == AVCOL_RANGE_JPEG || picture.format == AV_PIX_FMT_YUVJ420P ||
           picture.format == AV_PIX_FMT_YUVJ422P || picture.format == AV_PIX_FMT_YUVJ444P;
}

int matrix_of(const AVFrame& picture) {
    // BT.709 and BT.2020 are honoured; any other or untagged colour space is read as BT.601.
    switch (picture.colorspace) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return SWS_CS_ITU601;
    }
}

std::string picture_text(const AVFrame& picture) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
    return std::string(name != nullptr ? name : "unknown format") + " " + std::to_string(picture.width) + "x" +
           std::to_string(picture.height);
}

}  // namespace

std::expected<void, std::string> PictureScaler::scale(const AVFrame& source, AVFrame& target) {
    const Conversion wanted{source.width,       source.height, source.format, matrix_of(source), is_full_range(source) ? 1 : 0,
                            target.width,       target.height, target.format};
    // A new context is built only on the first call or when the source or target changed; a failed
    // build leaves no context, so the next call tries again.
    if (!context_ || wanted != conversion_) {
        context_.reset(sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format), target.width,
                                      target.height, static_cast<AVPixelFormat>(target.format), SWS_BILINEAR, nullptr,
                                      nullptr, nullptr));
        if (!context_) return std::unexpected("cannot convert " + picture_text(source) + " to " + picture_text(target));
        // Brightness 0, contrast and saturation 1 << 16, which is 1.0 in swscale's 16.16 fixed
        // point, so colours are converted without adjustment.
        sws_setColorspaceDetails(context_.get(), sws_getCoefficients(wanted.source_matrix), wanted.source_full_range,
                                 sws_getCoefficients(SWS_CS_ITU601), is_rgb(target.format) ? 1 : 0, 0, 1 << 16, 1 << 16);
        conversion_ = wanted;
    }
    // Converts the whole source picture as one slice starting at row 0.
    sws_scale(context_.get(), source.data, source.linesize, 0, source.height, target.data, target.linesize);
    return {};
}

}  // namespace parlivo::video
