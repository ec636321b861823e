/*
 * Tests compose_combined_video on short media made by the ffmpeg tool. A scenario clip fills the
 * picture and a response clip is shown in an inset; the output is the scenario frame by frame with
 * the response's first picture still in the inset, then the response playing over the scenario's
 * freeze picture, written as a WebM video with a PNG poster. Frames are sampled through
 * FramePictures and region_luma, and sound through decoded_sound, at positions worked out from the
 * clips' known colours and timing. ComposerMedia makes each clip at most once and keeps its path;
 * the fixture holds it in a static optional filled in SetUpTestSuite, and failure, cancellation
 * and progress tests check messages, reports and that no output file is left.
 */
#include "core/video/combined_video_composer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "video_test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace video = parlivo::video;
using parlivo::test::ffmpeg;
using parlivo::test::Rgb;

// Media made with the ffmpeg tool, small and short, each when a test first asks for it: ctest
// runs every test in a process of its own.
class ComposerMedia {
public:
    // Scenario, 2 s: blue, then one yellow frame at 1.933 s (the one shown at the freeze
    // position, 1.95 s) and one magenta frame last. H.264 with B-frames, AAC at 440 Hz.
    const fs::path& scenario() {
        // made appends the output path to these arguments. enable='eq(n,58)' fills only frame 58
        // and the next drawbox only frame 59, the last of the 60 frames of 2 s at 30 fps.
        return made("scenario.mp4", {"-f", "lavfi", "-i",
                                     "color=c=blue:s=320x180:r=30:d=2,drawbox=c=yellow:t=fill:enable='eq(n,58)',"
                                     "drawbox=c=magenta:t=fill:enable='eq(n,59)'",
                                     "-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=2", "-c:v", "libx264", "-crf", "12",
                                     "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"});
    }
    // Responses as the page records them (VP8/Opus WebM): red first picture, then green.
    const fs::path& response() {
        // red_then_green extends the filter chain: frame 0 is filled red, every later frame keeps
        // the green background.
        return made("response.webm", {"-f", "lavfi", "-i", "color=c=green:s=320x240:r=30:d=1," + red_then_green, "-f",
                                       "lavfi", "-i", "sine=f=880:sample_rate=48000:d=1", "-c:v", "libvpx", "-b:v", "1M",
                                       "-c:a", "libopus", "-ac", "2"});
    }
    const fs::path& silent_response() {
        // No audio input, so the file has a video stream only.
        return made("silent-response.webm",
                    {"-f", "lavfi", "-i", "color=c=green:s=320x240:r=30:d=1," + red_then_green, "-c:v", "libvpx", "-b:v", "1M"});
    }
    const fs::path& portrait_response() {
        // 120 x 240, taller than wide, for the test of a response running past the picture's top
        // edge.
        return made("portrait-response.webm", {"-f", "lavfi", "-i", "color=c=green:s=120x240:r=30:d=1," + red_then_green,
                                               "-f", "lavfi", "-i", "sine=f=880:sample_rate=48000:d=1", "-c:v", "libvpx",
                                               "-b:v", "1M", "-c:a", "libopus"});
    }
    const fs::path& one_frame_response() {
        // -frames:v 1 stops after a single frame.
        return made("one-frame-response.webm",
                    {"-f", "lavfi", "-i", "color=c=green:s=320x240:r=30", "-frames:v", "1", "-c:v", "libvpx"});
    }
    const fs::path& empty_response() {
        // -t 0 gives a file with no pictures, used as the response that has none.
        return made("empty-response.webm",
                    {"-f", "lavfi", "-i", "color=c=green:s=320x240:r=30:d=1", "-t", "0", "-c:v", "libvpx"});
    }
    // The sync fixture: the picture flashes white and the sound clicks at 0, 1 and 2 s.
    const fs::path& flashes() {
        // aevalsrc plays a 1 kHz tone of amplitude 0.8 for the first 10 ms of each second, and the
        // drawbox fills every 30th frame white, so at 30 fps the flashes and clicks fall together
        // at 0, 1 and 2 s.
        return made("flashes.webm",
                    {"-f", "lavfi", "-i", "color=c=black:s=320x240:r=30:d=2.5,drawbox=c=white:t=fill:enable='eq(mod(n,30),0)'",
                     "-f", "lavfi", "-i", "aevalsrc='if(lt(mod(t,1),0.01),0.8*sin(2*PI*1000*t),0)':s=48000:d=2.5", "-c:v",
                     "libvpx", "-b:v", "1M", "-c:a", "libopus", "-ac", "2"});
    }
    const fs::path& not_media() {
        // Cached in paths_ like the made files; the 4096 bytes are written only if the file is not
        // there yet.
        const fs::path& path = paths_.try_emplace("not-media.bin", folder_ / "not-media.bin").first->second;
        if (!fs::exists(path)) parlivo::test::write_file(path, std::string(4096, '\x5a'));
        return path;
    }

private:
    const fs::path& made(const std::string& name, std::vector<std::string> arguments) {
        // try_emplace returns the existing entry when the name was already made, so ffmpeg runs
        // once per name; if ffmpeg fails the expectation fails but the path is still returned, and
        // the test using it then fails on reading.
        const auto [entry, added] = paths_.try_emplace(name, folder_ / name);
        if (added) {
            arguments.push_back(entry->second.string());
            EXPECT_TRUE(ffmpeg(arguments)) << "could not make " << name;
        }
        return entry->second;
    }

    const std::string red_then_green = "drawbox=c=red:t=fill:enable='eq(n,0)'";
    // The folder and every clip in it go away when media_ is reset in TearDownTestSuite.
    parlivo::test::TemporaryFolder folder_;
    std::map<std::string, fs::path> paths_;
};

// The colours the lavfi sources draw; green is the named colour 0, 128, 0, not full green, and
// each comparison goes through near.
const Rgb blue{0, 0, 255}, yellow{255, 255, 0}, magenta{255, 0, 255}, red{255, 0, 0}, green{0, 128, 0}, black{0, 0, 0};
// A point in the scenario's part of the picture, and the middle of a 320 x 240 response's inset
// (384 x 288 at 872, 408).
constexpr int background_x = 100, background_y = 100, inset_x = 1064, inset_y = 552;

class CombinedVideoComposer : public testing::Test {
protected:
    // Clips are made once for the whole suite, not once per test.
    static void SetUpTestSuite() { media_.emplace(); }
    static void TearDownTestSuite() { media_.reset(); }

    std::expected<video::CompositionResult, video::CompositionFailure> compose(const fs::path& scenario,
                                                                              const fs::path& response) {
        // The empty second argument is a default stop token, and no progress callback is passed.
        return video::compose_combined_video({scenario, response, video_path(), poster_path()}, {});
    }
    [[nodiscard]] fs::path video_path() const { return output_ / "combined.webm"; }
    [[nodiscard]] fs::path poster_path() const { return output_ / "combined.png"; }

    static inline std::optional<ComposerMedia> media_;
    // output_ and scratch_ are fresh for each test; decoded frames and sound go to scratch_, so
    // output_ holds only what the composer wrote and can be listed exactly.
    parlivo::test::TemporaryFolder output_;
    parlivo::test::TemporaryFolder scratch_;
};

TEST_F(CombinedVideoComposer, FramesFollowTheScenarioThenTheResponseOverTheFreezePicture) {
    const auto result = compose(media_->scenario(), media_->response());
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().cause;
    EXPECT_EQ(result->mime_type, "video/webm;codecs=vp8,opus");
    EXPECT_EQ(result->video, video_path());
    EXPECT_EQ(result->poster, poster_path());
    // Exactly the two outputs, with no temporary file left beside them.
    EXPECT_EQ(parlivo::test::entries(output_.path()), (std::vector<std::string>{"combined.png", "combined.webm"}));

    // 2 s of scenario and 1 s of response at 30 fps, every frame stored.
    const auto luma = parlivo::tooling::region_luma(video_path(), inset_x, inset_y, 8, 8, scratch_.path());
    // 60 scenario frames plus 30 response frames make 90, allowed to be off by one.
    EXPECT_NEAR(static_cast<double>(luma.size()), 90, 1);
    EXPECT_EQ(result->frame_count, static_cast<std::int64_t>(luma.size()));

    struct Expected {
        int frame;
        Rgb background;
        Rgb inset;
    };
    const std::vector<Expected> table{
        {0, blue, red},       // the response's first picture, still, from the first frame
        {30, blue, red},      //
        {58, yellow, red},    // the scenario frame by frame, to its last pictures
        {59, magenta, red},   //
        {60, yellow, red},    // switch: the freeze picture behind the response's first picture
        {61, yellow, green},  // the response plays over the still freeze picture
        {89, yellow, green},
    };
    std::vector<int> frames;
    for (const auto& row : table) frames.push_back(row.frame);
    // at(i, x, y) takes i as the position in the frames list, not the frame number: i = 4 is frame
    // 60.
    const parlivo::test::FramePictures pictures(video_path(), frames, scratch_.path());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Rgb background = pictures.at(i, background_x, background_y);
        const Rgb inset = pictures.at(i, inset_x, inset_y);
        EXPECT_TRUE(parlivo::test::near(background, table[i].background)) << "frame " << table[i].frame << ": " << background;
        EXPECT_TRUE(parlivo::test::near(inset, table[i].inset)) << "frame " << table[i].frame << ": " << inset;
    }

    // Each phase is heard alone at its gain: a sine of amplitude 1/8 at 0.9, then at 1.3.
    const auto sound = parlivo::tooling::decoded_sound(video_path(), scratch_.path());
    // A sine of amplitude A has a root mean square of A divided by √2, so 0.125 / √2 ≈ 0.088; the
    // scenario window expects 0.9 of that, about 0.080, and the response window 1.3, about 0.115,
    // each within a tenth of the sine. Both windows keep away from the start, the switch at 2 s
    // and the end.
    const double sine = 0.125 / std::sqrt(2.0);
    EXPECT_NEAR(parlivo::test::root_mean_square(sound, 0.2, 1.8), 0.9 * sine, 0.1 * sine);
    EXPECT_NEAR(parlivo::test::root_mean_square(sound, 2.2, 2.8), 1.3 * sine, 0.1 * sine);

    // The poster is the last frame: the freeze picture with the response's last picture.
    const parlivo::test::FramePictures poster(poster_path(), {0}, scratch_.path());
    EXPECT_TRUE(parlivo::test::near(poster.at(0, background_x, background_y), yellow, 8)) << poster.at(0, background_x, background_y);
    EXPECT_TRUE(parlivo::test::near(poster.at(0, inset_x, inset_y), green, 8)) << poster.at(0, inset_x, inset_y);
}

// Flashes found in the inset's luma (response phase only: before, the inset holds the first
// picture, which is a flash) and clicks found in the sound, in seconds of the output.
TEST_F(CombinedVideoComposer, ResponseSoundStartsWithItsPictureAndStaysInStep) {
    const auto result = compose(media_->scenario(), media_->flashes());
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().cause;
    const double frame_seconds = 1.0 / 30;
    const double switch_seconds = 2.0;

    const auto luma = parlivo::tooling::region_luma(video_path(), inset_x - 32, inset_y - 32, 64, 64, scratch_.path());
    // Searches the inset's luma only from frame 60 to the last frame, the response phase.
    const auto flashes = parlivo::tooling::flash_times(luma, 60, luma.size());
    const auto sound = parlivo::tooling::decoded_sound(video_path(), scratch_.path());
    // 0.3 lies well under the clicks' amplitude of 0.8.
    const auto clicks = parlivo::tooling::click_times(sound, 0.3F);

    ASSERT_EQ(flashes.size(), 3U);
    ASSERT_EQ(clicks.size(), 3U);
    // Frame 60 at 30 fps starts at exactly 2 s, so the first flash must be at the switch with no
    // frame of slack.
    EXPECT_NEAR(flashes[0], switch_seconds, 1e-9);
    EXPECT_NEAR(clicks[0], switch_seconds, frame_seconds) << "the answer's first sound is at the switch";
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        // Each click within one frame of its flash, and the flashes at 2, 3 and 4 s of the output.
        EXPECT_NEAR(clicks[i], flashes[i], frame_seconds) << "flash " << i;
        EXPECT_NEAR(flashes[i], switch_seconds + static_cast<double>(i), frame_seconds) << "flash " << i;
    }
}

TEST_F(CombinedVideoComposer, ResponseWithoutSoundIsSilentInItsPhase) {
    const auto result = compose(media_->scenario(), media_->silent_response());
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().cause;
    const auto sound = parlivo::tooling::decoded_sound(video_path(), scratch_.path());
    // 3 s of sound at 48000 samples a second, about 144000 samples, although the response has no
    // audio: its phase is filled with silence.
    EXPECT_NEAR(static_cast<double>(sound.size()) / 48000, 3.0, 0.05);
    EXPECT_GT(parlivo::test::root_mean_square(sound, 0.2, 1.8), 0.05);
    // The window starts 0.05 s after the switch, so the scenario's sound ending at 2 s does not
    // count.
    EXPECT_LT(parlivo::test::root_mean_square(sound, 2.05, 3.0), 0.001);
}

TEST_F(CombinedVideoComposer, PortraitResponseRunsOffTheTopEdge) {
    // 120 x 240 shown 384 wide is 768 high: 72 px above the picture's top.
    const auto result = compose(media_->scenario(), media_->portrait_response());
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().cause;
    const parlivo::test::FramePictures pictures(video_path(), {10, 80}, scratch_.path());
    // The inset box is 288 high at 408, so its bottom is at 696; the 768-high response, aligned to
    // that bottom, starts at 696 − 768 = −72, so y = 4 lies inside it, red in frame 10 and green
    // in frame 80. x = 860 is left of the box's edge at 872, so it shows the yellow freeze
    // picture.
    EXPECT_TRUE(parlivo::test::near(pictures.at(0, 1064, 4), red)) << pictures.at(0, 1064, 4);
    EXPECT_TRUE(parlivo::test::near(pictures.at(1, 1064, 4), green)) << pictures.at(1, 1064, 4);
    EXPECT_TRUE(parlivo::test::near(pictures.at(1, 860, 4), yellow)) << pictures.at(1, 860, 4);
}

TEST_F(CombinedVideoComposer, OneFrameResponseGetsOneFrame) {
    const auto result = compose(media_->scenario(), media_->one_frame_response());
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().cause;
    // 60 scenario frames plus the one response frame make 61.
    EXPECT_EQ(result->frame_count, 61);
    const parlivo::test::FramePictures last(video_path(), {60}, scratch_.path());
    EXPECT_TRUE(parlivo::test::near(last.at(0, inset_x, inset_y), green)) << last.at(0, inset_x, inset_y);
}

struct FailureCase {
    std::string_view name;
    // Pointers to ComposerMedia's methods, called on *media_ when the test runs: the parameter
    // values are built before SetUpTestSuite has made media_.
    const fs::path& (ComposerMedia::*scenario)();
    const fs::path& (ComposerMedia::*response)();
    bool output_folder_missing;
    std::string_view message;
};

class CompositionFailures : public CombinedVideoComposer, public testing::WithParamInterface<FailureCase> {};

TEST_P(CompositionFailures, ReportTheSentenceAndLeaveNoFile) {
    const FailureCase& c = GetParam();
    // The missing folder is never created, so the output folder must stay empty.
    const fs::path folder = c.output_folder_missing ? output_ / "missing" : output_.path();
    const auto result = video::compose_combined_video(
        {((*media_).*c.scenario)(), ((*media_).*c.response)(), folder / "combined.webm", folder / "combined.png"}, {});
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().cancelled);
    EXPECT_EQ(result.error().message, c.message);
    // Each failure carries a non-empty cause besides its fixed message.
    EXPECT_FALSE(result.error().cause.empty());
    EXPECT_TRUE(parlivo::test::entries(output_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompositionFailures,
    testing::Values(
        FailureCase{"unreadable_response", &ComposerMedia::scenario, &ComposerMedia::not_media, false,
                    "Could not read the local response video."},
        FailureCase{"response_without_pictures", &ComposerMedia::scenario, &ComposerMedia::empty_response, false,
                    "Could not read the local response video."},
        FailureCase{"unreadable_scenario", &ComposerMedia::not_media, &ComposerMedia::response, false,
                    "Could not load the bundled scenario video."},
        FailureCase{"both_unreadable_scenario_first", &ComposerMedia::not_media, &ComposerMedia::not_media, false,
                    "Could not load the bundled scenario video."},
        FailureCase{"output_folder_missing", &ComposerMedia::scenario, &ComposerMedia::response, true,
                    "Could not write the local combined video."}),
    parlivo::test::case_name<FailureCase>);

TEST_F(CombinedVideoComposer, ReportsProgressAndStopsAtOnceWhenCancelled) {
    std::stop_source stop;
    std::vector<video::CompositionProgress> reports;
    std::int64_t stopped_at = 0;
    const auto result = video::compose_combined_video(
        {media_->scenario(), media_->flashes(), video_path(), poster_path()}, stop.get_token(),
        [&](const video::CompositionProgress& progress) {
            reports.push_back(progress);
            // request_stop returns true only for the first request, so stopped_at holds the frame
            // count at the moment of the stop.
            if (progress.frames_done >= 20 && stop.request_stop()) stopped_at = progress.frames_done;
        });

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_TRUE(result.error().message.empty());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().frames_done, 0);
    // The flashes response lasts 2.5 s, 75 frames at 30 fps, which with 60 scenario frames makes
    // 135.
    EXPECT_EQ(reports.front().frames_total, 135);
    EXPECT_GE(stopped_at, 20);
    // The last report is the one that asked for the stop, so no frame count went past it.
    EXPECT_EQ(reports.back().frames_done, stopped_at) << "no frame is made after the stop";
    EXPECT_TRUE(parlivo::test::entries(output_.path()).empty());
}

TEST_F(CombinedVideoComposer, ReportsEachPercentOnceFromNoneToAll) {
    std::vector<std::int64_t> done;
    const auto result = video::compose_combined_video({media_->scenario(), media_->flashes(), video_path(), poster_path()}, {},
                                                      [&](const video::CompositionProgress& progress) {
                                                          EXPECT_EQ(progress.frames_total, 135);
                                                          done.push_back(progress.frames_done);
                                                      });
    ASSERT_TRUE(result);
    // 135 frames: a report at 0 and at the first frame of each further percent, 100 included.
    ASSERT_EQ(done.size(), 101U);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.front(), 0);
    // 1 of 135 frames is under 1 %, while 2 of 135 is about 1.5 %, so the first report after 0
    // comes at frame 2.
    EXPECT_EQ(done[1], 2);
    EXPECT_EQ(done.back(), 135);
}

}  // namespace
