/*
 * Checks that inset_geometry makes the inset 384 px wide at x = 872, which leaves 24 px on the
 * right of 1280 (872 + 384 = 1256). Its height follows the response's aspect ratio, and its bottom
 * sits 24 px above 720: for 640 x 480 the height is 288 and y is 720 - 24 - 288 = 408.
 */
#include "core/video/inset_geometry.hpp"

#include <gtest/gtest.h>

#include "video_test_support.hpp"

namespace {

struct GeometryCase {
    std::string_view name;
    int picture_width, picture_height;
    double x, y, width, height;
};

class InsetGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(InsetGeometry, KeepsTheAspectRatio24PxFromTheRightAndBottom) {
    const GeometryCase& c = GetParam();
    const auto inset = parlivo::video::inset_geometry(c.picture_width, c.picture_height);
    // x and width are exact; y and height are compared within 0.01, since table values such as
    // portrait's 682.67 (384 × 1280 / 720) are rounded.
    EXPECT_DOUBLE_EQ(inset.x, c.x);
    EXPECT_NEAR(inset.y, c.y, 0.01);
    EXPECT_DOUBLE_EQ(inset.width, c.width);
    EXPECT_NEAR(inset.height, c.height, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, InsetGeometry,
                         testing::Values(GeometryCase{"vga", 640, 480, 872, 408, 384, 288},
                                         GeometryCase{"hd", 1280, 720, 872, 480, 384, 216},
                                         GeometryCase{"full_hd", 1920, 1080, 872, 480, 384, 216},
                                         GeometryCase{"portrait", 720, 1280, 872, 13.33, 384, 682.67},
                                         GeometryCase{"taller_than_the_picture", 120, 240, 872, -72, 384, 768},
                                         GeometryCase{"no_size", 0, 0, 872, 312, 384, 384}),
                         parlivo::test::case_name<GeometryCase>);

}  // namespace
