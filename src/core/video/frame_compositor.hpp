#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/video/inset_coverage.hpp"
#include "core/video/libav.hpp"
#include "core/video/picture_scaler.hpp"

namespace parlivo::video {

// Paints the frames of the combined video into 1280 x 720 YUV 4:2:0 pictures:
// - scenario phase: the scenario's picture stretched over the frame, the response's first
//   picture as a still inset;
// - response phase: the scenario's freeze picture as a still background, the response's
//   current picture in the inset.
// The inset is clipped by anti-aliased rounded corners and framed by a square border. What
// stays the same for a whole phase (the still picture, the clip and the border) is blended
// once into a table; a frame then costs one scaling and one weighted add over the inset.
class FrameCompositor {
public:
    explicit FrameCompositor(const InsetRect& inset);

    // The response's first picture, shown still while the scenario plays.
    [[nodiscard]] std::expected<void, std::string> hold_response_still(const AVFrame& response_picture);
    // The scenario's freeze picture, the background while the response plays.
    [[nodiscard]] std::expected<void, std::string> hold_scenario_still(const AVFrame& scenario_picture);

    // Each paints a whole frame into `canvas`, a writable 1280 x 720 YUV 4:2:0 picture.
    [[nodiscard]] std::expected<void, std::string> paint_scenario_phase(const AVFrame& scenario_picture, AVFrame& canvas);
    [[nodiscard]] std::expected<void, std::string> paint_response_phase(const AVFrame& response_picture, AVFrame& canvas);

private:
    // Which picture changes from frame to frame in a phase.
    enum class Moving { background, inset };

    // For one plane, over the inset's box: the frame's pixel is (base + weight × the moving
    // picture's pixel + 128) / 256, base being what is fixed for the phase, premultiplied.
    struct PlaneBlend {
        PixelBox box;
        std::vector<std::uint16_t> base;
        std::vector<std::uint16_t> weight;
        // Where each column and row of the box reads the moving picture.
        std::vector<int> source_columns;
        std::vector<int> source_rows;
    };
    using Blend = std::array<PlaneBlend, 3>;

    [[nodiscard]] Blend blend_over(const AVFrame& still, Moving moving) const;
    static void apply(const Blend& blend, const AVFrame& moving, AVFrame& canvas);

    std::array<InsetCoverage, 3> coverage_;
    int inset_left_;
    int inset_top_;
    Frame inset_picture_;     // the response scaled to the inset's size
    Frame still_background_;  // the scenario's freeze picture at full size
    Blend scenario_phase_;
    Blend response_phase_;
    PictureScaler scenario_scaler_;
    PictureScaler response_scaler_;
};

}  // namespace parlivo::video
