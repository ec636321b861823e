#include "core/video/frame_compositor.hpp"

#include <gtest/gtest.h>

#include "core/video/media_decoder.hpp"
#include "core/video/picture_scaler.hpp"
#include "video_test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace video = parlivo::video;

const fs::path reference_folder = PARLIVO_PAGE_REFERENCE;

// A picture of the page-reference folder, decoded by FFmpeg.
video::Frame picture(const std::string& name) {
    auto decoder = video::MediaDecoder::open(reference_folder / (name + ".png"), 0);
    if (!decoder) throw std::runtime_error(decoder.error());
    for (;;) {
        auto decoded = decoder->next();
        if (!decoded || !*decoded) throw std::runtime_error("no picture in " + name);
        if ((*decoded)->kind == video::DecodedFrame::Kind::picture) return video::reference_to(*(*decoded)->frame);
    }
}

std::vector<std::uint8_t> rgb_of(const AVFrame& frame) {
    const video::Frame rgb = video::make_picture(frame.width, frame.height, AV_PIX_FMT_RGB24);
    video::PictureScaler scaler;
    EXPECT_TRUE(scaler.scale(frame, *rgb));
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0];
        bytes.insert(bytes.end(), row, row + frame.width * 3);
    }
    return bytes;
}

// How far two RGB pictures of the composition's size are apart within a region.
struct Difference {
    double mean = 0;            // mean absolute difference per channel value
    double share_beyond = 0;    // share of pixels with a channel more than `beyond` apart
};

Difference difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, const video::PixelBox& region,
                      int beyond) {
    double sum = 0;
    std::size_t far = 0;
    for (int y = region.top; y < region.top + region.height; ++y) {
        for (int x = region.left; x < region.left + region.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * video::composition_width + static_cast<std::size_t>(x)) * 3;
            int largest = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const int apart = std::abs(int(a[at + k]) - int(b[at + k]));
                sum += apart;
                largest = std::max(largest, apart);
            }
            if (largest > beyond) ++far;
        }
    }
    const double pixels = double(region.width) * double(region.height);
    return {sum / (pixels * 3), double(far) / pixels};
}

struct ReferenceCase {
    std::string_view name;
    std::string response;
    bool response_phase;
};

class PageReference : public testing::TestWithParam<ReferenceCase> {};

// The page paints one frame from a scenario picture and a response picture; the native
// compositor makes the same frame in either phase, the still part being the other picture.
TEST_P(PageReference, FrameMatchesWhatThePagePaints) {
    const ReferenceCase& c = GetParam();
    const video::Frame scenario = picture("scenario");
    const video::Frame response = picture("response-" + c.response);
    const video::Frame expected = picture("frame-" + c.response);
    const video::InsetRect inset = video::inset_geometry(response->width, response->height);

    video::FrameCompositor compositor(inset);
    const video::Frame canvas = video::make_picture(video::composition_width, video::composition_height, AV_PIX_FMT_YUV420P);
    if (c.response_phase) {
        ASSERT_TRUE(compositor.hold_scenario_still(*scenario));
        ASSERT_TRUE(compositor.paint_response_phase(*response, *canvas));
    } else {
        ASSERT_TRUE(compositor.hold_response_still(*response));
        ASSERT_TRUE(compositor.paint_scenario_phase(*scenario, *canvas));
    }

    const auto ours = rgb_of(*canvas);
    const auto page = rgb_of(*expected);
    // Both differ by rounding, by 4:2:0 chroma at coloured edges and by their scalers. Moving
    // the inset by half a pixel already doubles the share of pixels more than 24 apart around
    // it, and raises their mean difference by half.
    const Difference whole = difference(ours, page, {0, 0, video::composition_width, video::composition_height}, 24);
    EXPECT_LT(whole.mean, 1.5);
    EXPECT_LT(whole.share_beyond, 0.003);
    const Difference around_inset = difference(ours, page, video::inset_coverage(inset).box, 24);
    EXPECT_LT(around_inset.mean, 1.6);
    EXPECT_LT(around_inset.share_beyond, 0.014);
}

INSTANTIATE_TEST_SUITE_P(Table, PageReference,
                         testing::Values(ReferenceCase{"landscape_scenario_phase", "landscape", false},
                                         ReferenceCase{"landscape_response_phase", "landscape", true},
                                         ReferenceCase{"portrait_scenario_phase", "portrait", false},
                                         ReferenceCase{"portrait_response_phase", "portrait", true}),
                         parlivo::test::case_name<ReferenceCase>);

}  // namespace
