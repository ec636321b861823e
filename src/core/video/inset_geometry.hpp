#pragma once

namespace parlivo::video {

// The combined video's picture.
inline constexpr int composition_width = 1280;
inline constexpr int composition_height = 720;

// Where the response sits in the picture, in pixels, possibly fractional.
struct InsetRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The response inset: 30% of the picture's width, the response's own aspect ratio, 24 px from
// the right and bottom edges. A response that reports no size counts as 1 x 1; a very tall one
// runs off the top edge, which is left as it is rather than squashed.
[[nodiscard]] InsetRect inset_geometry(int picture_width, int picture_height);

}  // namespace parlivo::video
