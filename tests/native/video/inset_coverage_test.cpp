/*
 * Checks the coverage maps that inset_coverage builds for an inset: for each pixel of a box, the
 * share covered by the clip and by the border, stored row by row from the box's top-left corner. A
 * parameter table samples the inset of a 640 x 480 response at its left edge, right edge and
 * rounded corners. A second test checks, for several response sizes, that the box sits on even
 * pixels inside the 1280 x 720 picture and that halved gives a map with half the box and a quarter
 * of the values.
 */
#include "core/video/inset_coverage.hpp"

#include <gtest/gtest.h>

#include "video_test_support.hpp"

namespace {

using parlivo::video::InsetCoverage;

float at(const InsetCoverage& coverage, const std::vector<float>& values, int x, int y) {
    const auto& box = coverage.box;
    // Turns picture coordinates into an index relative to the box; the pixel must lie inside
    // coverage.box, as nothing here checks the bounds.
    return values[static_cast<std::size_t>(y - box.top) * static_cast<std::size_t>(box.width) + static_cast<std::size_t>(x - box.left)];
}

struct PixelCase {
    std::string_view name;
    int x, y;
    float clip, border;
};

class InsetCoverageOfVga : public testing::TestWithParam<PixelCase> {
protected:
    // The inset of a 640 x 480 response: 384 x 288 at (872, 408).
    static inline const InsetCoverage coverage = parlivo::video::inset_coverage(parlivo::video::inset_geometry(640, 480));
};

TEST_P(InsetCoverageOfVga, ClipAndBorderCoverEachPixelByItsShare) {
    const PixelCase& c = GetParam();
    EXPECT_NEAR(at(coverage, coverage.clip, c.x, c.y), c.clip, 0.01);
    // The border's edge at x = 872 makes a band from 870.5 to 873.5 at opacity 0.95, so pixels 871
    // and 872 are fully covered (0.95) and pixels 870 and 873 are half covered (0.475).
    EXPECT_NEAR(at(coverage, coverage.border, c.x, c.y), c.border, 0.01);
}

// The border runs from 1.5 px outside the rectangle's edge to 1.5 px inside it; the clip's
// corner is the curve √a + √b = √18 from the two edges, which runs through the middle of
// (876, 412) bowed slightly towards the inside.
INSTANTIATE_TEST_SUITE_P(Table, InsetCoverageOfVga,
                         testing::Values(PixelCase{"inside", 1000, 500, 1, 0},
                                         PixelCase{"border_half_outside", 870, 500, 0, 0.475F},
                                         PixelCase{"border_outside", 871, 500, 0, 0.95F},
                                         PixelCase{"border_inside", 872, 500, 1, 0.95F},
                                         PixelCase{"border_half_inside", 873, 500, 1, 0.475F},
                                         PixelCase{"right_edge_inside", 1255, 500, 1, 0.95F},
                                         PixelCase{"corner_cut_off", 872, 408, 0, 0.95F},
                                         PixelCase{"corner_diagonal", 876, 412, 0.47F, 0},
                                         PixelCase{"corner_passed", 880, 416, 1, 0},
                                         PixelCase{"bottom_right_corner_cut_off", 1255, 695, 0, 0.95F}),
                         parlivo::test::case_name<PixelCase>);

TEST(InsetCoverage, BoxStaysInsideThePictureOnEvenPixels) {
    // The 120 x 240 size yields an inset taller than the picture, and 0 x 0 has no size at all;
    // both must still give a valid box.
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{720, 1280}, std::pair{120, 240}, std::pair{0, 0}}) {
        const auto coverage = parlivo::video::inset_coverage(parlivo::video::inset_geometry(width, height));
        const auto& box = coverage.box;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Even edges and sizes let halved give a box of exactly half the size, which the checks on
        // half below depend on.
        EXPECT_EQ(box.left % 2, 0);
        EXPECT_EQ(box.top % 2, 0);
        EXPECT_EQ(box.width % 2, 0);
        EXPECT_EQ(box.height % 2, 0);
        // The top is checked because the 120 x 240 inset starts at y = -72, so the box must be
        // clamped to the picture.
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.left + box.width, 1280);
        EXPECT_LE(box.top + box.height, 720);
        EXPECT_EQ(coverage.clip.size(), static_cast<std::size_t>(box.width * box.height));

        const auto half = parlivo::video::halved(coverage);
        EXPECT_EQ(half.box.left * 2, box.left);
        EXPECT_EQ(half.box.width * 2, box.width);
        // Halving both width and height leaves a quarter of the values.
        EXPECT_EQ(half.clip.size(), coverage.clip.size() / 4);
    }
}

}  // namespace
