#pragma once

#include <expected>
#include <string>

#include "core/video/libav.hpp"

namespace parlivo::video {

// Scales and converts pictures into a target picture of any size and format, keeping one
// conversion context for as long as the source's size, format and colours stay the same. A YUV
// source is read with the colour matrix and range it is tagged with; YUV targets get BT.601
// limited range, what an untagged video is shown with, and RGB targets full range.
class PictureScaler {
public:
    // Fails with the cause when the conversion is not possible.
    [[nodiscard]] std::expected<void, std::string> scale(const AVFrame& source, AVFrame& target);

private:
    // What a conversion context is made for; a new one is made when any of it changes.
    struct Conversion {
        int source_width, source_height, source_format, source_matrix, source_full_range;
        int target_width, target_height, target_format;
        bool operator==(const Conversion&) const = default;
    };

    ScaleContext context_;
    Conversion conversion_{};
};

}  // namespace parlivo::video
