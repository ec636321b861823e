#pragma once

#include <expected>
#include <string>

#include "core/video/libav.hpp"

namespace parlivo::video {

// The bytes of a PNG image of `picture`, at the picture's own size, in 8-bit RGB.
[[nodiscard]] std::expected<std::string, std::string> encode_png(const AVFrame& picture);

}  // namespace parlivo::video
