/*
 * Paints composition frames in limited-range YUV 4:2:0 from a blend table precomputed for each
 * plane over the inset's box. Each table holds a fixed part from the border and the still picture,
 * and a weight for the moving picture, both in 8.8 fixed point. The constructor computes the luma
 * coverage and halves it for the two chroma planes. hold_response_still and hold_scenario_still
 * build the tables for their phases, and each paint call needs its matching hold first.
 * paint_scenario_phase blends over the scaled scenario in place; paint_response_phase copies the
 * still background and blends the scaled response into it.
 */
#include "core/video/frame_compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace parlivo::video {
namespace {

// The border's white in each plane of limited-range YUV.
constexpr std::array<int, 3> border_white{235, 128, 128};
// 256 stands for 1.0 in the blend tables; apply adds 128 before shifting right by 8 to round.
constexpr float fixed_one = 256;

// Rounds halves down toward negative infinity, like an arithmetic right shift: -3 gives -((3 + 1)
// / 2) = -2, where -3 / 2 would give -1.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

std::uint16_t fixed(float value) { return static_cast<std::uint16_t>(std::lround(value * fixed_one)); }

}  // namespace

// Offsets are rounded to whole pixels, and the inset picture is at least 1 × 1, so scaling into it
// never targets an empty size.
FrameCompositor::FrameCompositor(const InsetRect& inset)
    : inset_left_(static_cast<int>(std::lround(inset.x))),
      inset_top_(static_cast<int>(std::lround(inset.y))),
      inset_picture_(make_picture(std::max(1, static_cast<int>(std::lround(inset.width))),
                                  std::max(1, static_cast<int>(std::lround(inset.height))), AV_PIX_FMT_YUV420P)),
      still_background_(make_picture(composition_width, composition_height, AV_PIX_FMT_YUV420P)) {
    coverage_[0] = inset_coverage(inset);
    // The two chroma planes are half size in 4:2:0, so they share one halved copy of the luma
    // coverage.
    coverage_[1] = halved(coverage_[0]);
    coverage_[2] = coverage_[1];
}

FrameCompositor::Blend FrameCompositor::blend_over(const AVFrame& still, Moving moving) const {
    Blend blend;
    for (std::size_t plane = 0; plane < blend.size(); ++plane) {
        const InsetCoverage& coverage = coverage_[plane];
        const int shift = plane == 0 ? 0 : 1;
        const int inset_left = shift != 0 ? floor_half(inset_left_) : inset_left_;
        const int inset_top = shift != 0 ? floor_half(inset_top_) : inset_top_;
        // AV_CEIL_RSHIFT rounds up, so a 101-pixel-wide inset has 51 chroma columns.
        const int inset_width = AV_CEIL_RSHIFT(inset_picture_->width, shift);
        const int inset_height = AV_CEIL_RSHIFT(inset_picture_->height, shift);

        PlaneBlend& out = blend[plane];
        out.box = coverage.box;
        // The still picture is read where the moving one is not: the response in the inset's
        // own coordinates, the scenario in the frame's.
        std::vector<int> inset_columns;
        std::vector<int> inset_rows;
        std::vector<int> frame_columns;
        std::vector<int> frame_rows;
        for (int c = 0; c < out.box.width; ++c) {
            // Clamping keeps reads inside the inset picture wherever the coverage box reaches
            // beyond it.
            inset_columns.push_back(std::clamp(out.box.left + c - inset_left, 0, inset_width - 1));
            frame_columns.push_back(out.box.left + c);
        }
        for (int r = 0; r < out.box.height; ++r) {
            inset_rows.push_back(std::clamp(out.box.top + r - inset_top, 0, inset_height - 1));
            frame_rows.push_back(out.box.top + r);
        }
        const bool inset_moves = moving == Moving::inset;
        // The still picture is read in the coordinates the moving picture does not use. The moving
        // picture's coordinates are saved below as source_columns and source_rows for apply.
        const auto& still_columns = inset_moves ? frame_columns : inset_columns;
        const auto& still_rows = inset_moves ? frame_rows : inset_rows;

        std::size_t i = 0;
        for (int r = 0; r < out.box.height; ++r) {
            const std::uint8_t* still_row = still.data[plane] + static_cast<std::ptrdiff_t>(still_rows[static_cast<std::size_t>(r)]) * still.linesize[plane];
            for (int c = 0; c < out.box.width; ++c, ++i) {
                const float clip = coverage.clip[i];
                const float border = coverage.border[i];
                const float still_value = still_row[still_columns[static_cast<std::size_t>(c)]];
                // Border over (response through the clip over the background).
                const float response_share = (1 - border) * clip;
                const float background_share = (1 - border) * (1 - clip);
                const float fixed_part = border * static_cast<float>(border_white[plane]) +
                                         (inset_moves ? background_share : response_share) * still_value;
                out.base.push_back(fixed(fixed_part));
                out.weight.push_back(fixed(inset_moves ? response_share : background_share));
            }
        }
        out.source_columns = inset_moves ? std::move(inset_columns) : std::move(frame_columns);
        out.source_rows = inset_moves ? std::move(inset_rows) : std::move(frame_rows);
    }
    return blend;
}

void FrameCompositor::apply(const Blend& blend, const AVFrame& moving, AVFrame& canvas) {
    for (std::size_t plane = 0; plane < blend.size(); ++plane) {
        const PlaneBlend& table = blend[plane];
        std::size_t i = 0;
        for (int r = 0; r < table.box.height; ++r) {
            const std::uint8_t* source = moving.data[plane] +
                                         static_cast<std::ptrdiff_t>(table.source_rows[static_cast<std::size_t>(r)]) * moving.linesize[plane];
            std::uint8_t* target = canvas.data[plane] + static_cast<std::ptrdiff_t>(table.box.top + r) * canvas.linesize[plane] +
                                   table.box.left;
            for (int c = 0; c < table.box.width; ++c, ++i) {
                const unsigned pixel = source[table.source_columns[static_cast<std::size_t>(c)]];
                // Example: base 15040, weight 192 (0.75) and pixel 100 give (15040 + 19200 + 128)
                // >> 8 = 134. The min caps any result over 255.
                const unsigned value = (table.base[i] + table.weight[i] * pixel + 128U) >> 8;
                target[c] = static_cast<std::uint8_t>(std::min(value, 255U));
            }
        }
    }
}

std::expected<void, std::string> FrameCompositor::hold_response_still(const AVFrame& response_picture) {
    // Builds the table paint_scenario_phase uses, so it must come before the first scenario frame.
    if (auto scaled = response_scaler_.scale(response_picture, *inset_picture_); !scaled) return scaled;
    scenario_phase_ = blend_over(*inset_picture_, Moving::background);
    return {};
}

std::expected<void, std::string> FrameCompositor::hold_scenario_still(const AVFrame& scenario_picture) {
    if (auto scaled = scenario_scaler_.scale(scenario_picture, *still_background_); !scaled) return scaled;
    response_phase_ = blend_over(*still_background_, Moving::inset);
    return {};
}

std::expected<void, std::string> FrameCompositor::paint_scenario_phase(const AVFrame& scenario_picture, AVFrame& canvas) {
    if (auto scaled = scenario_scaler_.scale(scenario_picture, canvas); !scaled) return scaled;
    // The canvas is both source and target here. Its rows and columns map to the same pixel, so
    // each pixel is read before it is overwritten.
    apply(scenario_phase_, canvas, canvas);
    return {};
}

std::expected<void, std::string> FrameCompositor::paint_response_phase(const AVFrame& response_picture, AVFrame& canvas) {
    if (auto scaled = response_scaler_.scale(response_picture, *inset_picture_); !scaled) return scaled;
    // A fresh canvas comes in for each frame, so the still background is copied onto it before the
    // response is blended in.
    if (av_frame_copy(&canvas, still_background_.get()) < 0) return std::unexpected("av_frame_copy failed");
    apply(response_phase_, *inset_picture_, canvas);
    return {};
}

}  // namespace parlivo::video
