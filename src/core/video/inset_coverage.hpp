#pragma once

#include <vector>

#include "core/video/inset_geometry.hpp"

namespace parlivo::video {

// A rectangle of whole pixels.
struct PixelBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// How much of each pixel around the inset the rounded clip and the border cover, for
// anti-aliased edges: the clip is the outline with quadratic corners of radius 18 that the
// response is drawn through; the border is the square-cornered 3 px stroke centred on the
// inset's rectangle, at its opacity of 0.95. Both are fractions from 0 to 1, row by row over
// the box, which holds every pixel either touches.
struct InsetCoverage {
    PixelBox box;
    std::vector<float> clip;
    std::vector<float> border;
};

// Coverage of full-resolution pixels; the box starts and ends on even pixels inside the
// composition, so that halved() lines up with 4:2:0 chroma.
[[nodiscard]] InsetCoverage inset_coverage(const InsetRect& inset);

// The same coverage over pixels twice as large, each the mean of the four it spans.
[[nodiscard]] InsetCoverage halved(const InsetCoverage& coverage);

}  // namespace parlivo::video
