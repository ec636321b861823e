/*
 * Computes, for every pixel around the response inset, what fraction the rounded clip and the
 * square border cover, then averages those fractions down for 4:2:0 chroma. inset_coverage builds
 * a box around the border's outer edge, rounded out to even pixels, and walks it row by row. Each
 * clip value is the exact rectangle overlap, or near a corner a 16 × 16 supersample. Each border
 * value is the outer rectangle's overlap minus the inner one's. halved reads that full-resolution
 * result and averages each 2 × 2 block, so it relies on the even box inset_coverage produces.
 */
#include "core/video/inset_coverage.hpp"

#include <algorithm>
#include <cmath>

namespace parlivo::video {
namespace {

constexpr double corner_radius = 18;
constexpr double border_width = 3;
constexpr double border_opacity = 0.95;
// Samples per pixel side where a rounded corner passes through a pixel.
constexpr int corner_samples = 16;

struct Edges {
    double left, top, right, bottom;
};

// The share of the pixel whose top-left corner is (px, py) that lies inside `edges`.
double rectangle_coverage(int px, int py, const Edges& edges) {
    // Overlap of the pixel's span with the edges' span; it goes negative when they are disjoint,
    // which the clamp turns into 0. Example: px 10 and left 10.4 give min(11, right) − 10.4 = 0.6.
    const double across = std::min(px + 1.0, edges.right) - std::max(static_cast<double>(px), edges.left);
    const double down = std::min(py + 1.0, edges.bottom) - std::max(static_cast<double>(py), edges.top);
    return std::clamp(across, 0.0, 1.0) * std::clamp(down, 0.0, 1.0);
}

// The outline's corner from (x, y + r) to (x + r, y) with control point (x, y) is the curve
// √a + √b = √r, a and b being the distances from the two edges that meet there; points
// farther from the corner lie inside.
bool inside_rounded(double u, double v, const Edges& edges, double radius) {
    // a and b are distances to the nearest vertical and horizontal edge; if either reaches the
    // radius, the point lies along a straight side. Example with radius 18: a = b = 1 gives 2 <
    // √18 ≈ 4.24, so it is outside; a = b = 9 gives 6, so it is inside.
    if (u < edges.left || u >= edges.right || v < edges.top || v >= edges.bottom) return false;
    const double a = std::min(u - edges.left, edges.right - u);
    const double b = std::min(v - edges.top, edges.bottom - v);
    if (a >= radius || b >= radius) return true;
    return std::sqrt(a) + std::sqrt(b) >= std::sqrt(radius);
}

bool touches_corner(int px, int py, const Edges& edges, double radius) {
    // True only for pixels within the radius of both a vertical and a horizontal edge, the corner
    // squares where the outline curves.
    const bool near_side = px < edges.left + radius || px + 1 > edges.right - radius;
    const bool near_end = py < edges.top + radius || py + 1 > edges.bottom - radius;
    return near_side && near_end;
}

double rounded_coverage(int px, int py, const Edges& edges, double radius) {
    // Away from corners the outline is straight, so the overlap is exact; in corners 256 sample
    // centres are tested, giving coverage in steps of 1/256.
    if (!touches_corner(px, py, edges, radius)) return rectangle_coverage(px, py, edges);
    int inside = 0;
    for (int i = 0; i < corner_samples; ++i) {
        for (int j = 0; j < corner_samples; ++j) {
            inside += inside_rounded(px + (j + 0.5) / corner_samples, py + (i + 0.5) / corner_samples, edges, radius);
        }
    }
    return static_cast<double>(inside) / (corner_samples * corner_samples);
}

// Example: 5.3 gives 4 below and 6 above; −1.5 gives −2 below, which the callers clamp to 0.
int even_below(double value) { return static_cast<int>(std::floor(value / 2)) * 2; }
int even_above(double value) { return static_cast<int>(std::ceil(value / 2)) * 2; }

}  // namespace

InsetCoverage inset_coverage(const InsetRect& inset) {
    const Edges clip{inset.x, inset.y, inset.x + inset.width, inset.y + inset.height};
    // The border is centred on the clip's edge, reaching half its 3 px width to each side. The
    // inner rectangle is kept from inverting when the inset is thinner than the stroke; then the
    // whole outer rectangle counts as stroke.
    const double half = border_width / 2;
    const Edges outer{clip.left - half, clip.top - half, clip.right + half, clip.bottom + half};
    const Edges inner{clip.left + half, clip.top + half, std::max(clip.left + half, clip.right - half),
                      std::max(clip.top + half, clip.bottom - half)};

    // right and bottom are clamped from left and top, so the box size is never negative. Example:
    // x 872 and width 384 give an outer span of 870.5 to 1257.5, so the box runs from 870 to 1258,
    // 388 px wide.
    const int left = std::clamp(even_below(outer.left), 0, composition_width);
    const int top = std::clamp(even_below(outer.top), 0, composition_height);
    const int right = std::clamp(even_above(outer.right), left, composition_width);
    const int bottom = std::clamp(even_above(outer.bottom), top, composition_height);
    InsetCoverage coverage{{left, top, right - left, bottom - top}, {}, {}};
    coverage.clip.reserve(static_cast<std::size_t>(coverage.box.width) * static_cast<std::size_t>(coverage.box.height));
    coverage.border.reserve(coverage.clip.capacity());
    // Row-major over the box, at index (py − top) × width + (px − left), which is the layout
    // halved reads.
    for (int py = top; py < bottom; ++py) {
        for (int px = left; px < right; ++px) {
            coverage.clip.push_back(static_cast<float>(rounded_coverage(px, py, clip, corner_radius)));
            // The stroke is not cut by the rounded clip, so the border keeps square corners; its
            // coverage is scaled by the 0.95 opacity.
            const double stroke = rectangle_coverage(px, py, outer) - rectangle_coverage(px, py, inner);
            coverage.border.push_back(static_cast<float>(border_opacity * stroke));
        }
    }
    return coverage;
}

InsetCoverage halved(const InsetCoverage& coverage) {
    const PixelBox& box = coverage.box;
    // The box's edges and size are even, so these halvings are exact, and every 2 × 2 block read
    // below lies inside the full box.
    InsetCoverage half{{box.left / 2, box.top / 2, box.width / 2, box.height / 2}, {}, {}};
    const auto mean_of_four = [&](const std::vector<float>& full, int x, int y) {
        const auto at = [&](int col, int row) {
            return full[static_cast<std::size_t>(row) * static_cast<std::size_t>(box.width) + static_cast<std::size_t>(col)];
        };
        return (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
    };
    for (int y = 0; y < half.box.height; ++y) {
        for (int x = 0; x < half.box.width; ++x) {
            half.clip.push_back(mean_of_four(coverage.clip, x, y));
            half.border.push_back(mean_of_four(coverage.border, x, y));
        }
    }
    return half;
}

}  // namespace parlivo::video
