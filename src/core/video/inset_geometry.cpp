/*
 * Puts the inset 384 px wide in the bottom-right corner; a 640 x 480 response gives 384 x 288 at
 * (872, 408).
 */
#include "core/video/inset_geometry.hpp"

#include <algorithm>

namespace parlivo::video {

namespace {
constexpr double inset_width_factor = 0.3;
constexpr double inset_margin = 24;
}  // namespace

InsetRect inset_geometry(int picture_width, int picture_height) {
    const double width = composition_width * inset_width_factor;
    const double height = width / std::max(picture_width, 1) * std::max(picture_height, 1);
    return {composition_width - width - inset_margin, composition_height - height - inset_margin, width, height};
}

}  // namespace parlivo::video
