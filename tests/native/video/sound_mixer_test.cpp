/*
 * Tests SoundMixer, which builds sound phase by phase. begin_phase gives the end of the phase as
 * an absolute output sample count, plus a gain. add places decoded pieces from a start time in
 * seconds, end_phase closes the phase, and take hands out interleaved stereo pieces with running
 * stamps. The tests check placement, with silence filling the phase and cutting at its edges, and
 * phases that follow one another. They also check gain clamping, resampling of mono 44.1 kHz sound
 * and that a short last piece is held back until the final take.
 */
#include "core/video/sound_mixer.hpp"

#include <gtest/gtest.h>

#include "video_test_support.hpp"

namespace {

using parlivo::video::Frame;
using parlivo::video::SoundMixer;

// A decoded piece of sound as decoders give it: planar float, every sample `value`.
Frame constant_sound(int samples, float value, int rate = 48000, int channels = 2) {
    Frame sound = parlivo::video::make_frame();
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = rate;
    sound->nb_samples = samples;
    // The layout must be set along with format and nb_samples before av_frame_get_buffer, which
    // sizes one plane per channel from them.
    av_channel_layout_default(&sound->ch_layout, channels);
    if (av_frame_get_buffer(sound.get(), 0) < 0) throw std::bad_alloc();
    for (int channel = 0; channel < channels; ++channel) {
        auto* data = reinterpret_cast<float*>(sound->data[channel]);
        std::fill(data, data + samples, value);
    }
    return sound;
}

// Everything the mixer gives, in pieces of 960, as interleaved values; checks the pieces' stamps.
std::vector<float> take_all(SoundMixer& mixer) {
    std::vector<float> values;
    const Frame piece = parlivo::video::make_frame();
    std::int64_t next_pts = 0;
    // Passing true as the last argument lets the final piece out even when it is shorter than 960.
    while (mixer.take(*piece, 960, true)) {
        // Stamps must run on without gaps, each piece starting where the previous one's samples
        // ended.
        EXPECT_EQ(piece->pts, next_pts);
        next_pts += piece->nb_samples;
        // The output is read as one plane holding two interleaved channels.
        const auto* data = reinterpret_cast<const float*>(piece->data[0]);
        values.insert(values.end(), data, data + piece->nb_samples * 2);
    }
    return values;
}

struct PlacementCase {
    std::string_view name;
    std::int64_t phase_end;
    double start_seconds;
    int samples;
    std::size_t first_sound;  // first sample that holds the source
    std::size_t sound_samples;
};

class SoundPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(SoundPlacement, SourceLandsAtItsTimestampAndSilenceFillsThePhase) {
    const PlacementCase& c = GetParam();
    SoundMixer mixer;
    mixer.begin_phase(c.phase_end, 1.0F);
    // At 48000 samples per second, a start of 0.01 s is 480 samples of silence. A start of -0.005
    // s cuts the first 240 of 960 samples, leaving 720. A start of 0.5 s lands at 24000, past a
    // 1000-sample phase, so nothing is heard.
    ASSERT_TRUE(mixer.add(*constant_sound(c.samples, 0.5F), c.start_seconds));
    ASSERT_TRUE(mixer.end_phase());
    const auto values = take_all(mixer);
    // The output always spans the whole phase, whatever the source covered.
    ASSERT_EQ(values.size(), static_cast<std::size_t>(c.phase_end) * 2);
    for (std::size_t i = 0; i < values.size() / 2; ++i) {
        const bool sound = i >= c.first_sound && i < c.first_sound + c.sound_samples;
        ASSERT_EQ(values[2 * i], sound ? 0.5F : 0.0F) << "sample " << i;
        ASSERT_EQ(values[2 * i + 1], values[2 * i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SoundPlacement,
                         testing::Values(PlacementCase{"at_the_start", 4800, 0, 960, 0, 960},
                                         PlacementCase{"late_start_after_silence", 4800, 0.01, 960, 480, 960},
                                         PlacementCase{"early_start_is_cut", 4800, -0.005, 960, 0, 720},
                                         PlacementCase{"beyond_the_phase_is_cut", 1000, 0, 1920, 0, 1000},
                                         PlacementCase{"after_the_phase_is_dropped", 1000, 0.5, 960, 0, 0}),
                         parlivo::test::case_name<PlacementCase>);

TEST(SoundMixer, PhasesFollowEachOtherWithTheirGainsClamped) {
    SoundMixer mixer;
    mixer.begin_phase(960, 0.9F);
    ASSERT_TRUE(mixer.add(*constant_sound(960, -1.0F), 0));
    ASSERT_TRUE(mixer.end_phase());
    // The second source's pieces follow one another whatever their own stamps say.
    mixer.begin_phase(960 + 1920, 1.3F);
    ASSERT_TRUE(mixer.add(*constant_sound(960, 0.5F), 0));
    ASSERT_TRUE(mixer.add(*constant_sound(960, 0.9F), 7.0));
    ASSERT_TRUE(mixer.end_phase());

    const auto values = take_all(mixer);
    ASSERT_EQ(values.size(), 2880U * 2);
    EXPECT_FLOAT_EQ(values[0], -0.9F);
    // 0.5 × 1.3 = 0.65; the piece stamped 7.0 plays right after at 1920, where 0.9 × 1.3 = 1.17.
    EXPECT_FLOAT_EQ(values[2 * 960], 0.65F);
    EXPECT_FLOAT_EQ(values[2 * 1920], 1.0F) << "1.17 is clamped, not wrapped";
}

TEST(SoundMixer, MonoAt44100IsHeardOnBothSidesAt48000) {
    SoundMixer mixer;
    mixer.begin_phase(4800, 1.0F);
    // 4410 samples at 44100 Hz last 0.1 s, which is 4800 samples at 48000 Hz and fills the phase.
    ASSERT_TRUE(mixer.add(*constant_sound(4410, 0.5F, 44100, 1), 0));
    ASSERT_TRUE(mixer.end_phase());
    const auto values = take_all(mixer);
    ASSERT_EQ(values.size(), 4800U * 2);
    for (const std::size_t i : {100U, 2400U, 4700U}) {
        EXPECT_NEAR(values[2 * i], 0.5F, 0.01F) << "sample " << i;
        EXPECT_NEAR(values[2 * i + 1], 0.5F, 0.01F) << "sample " << i;
    }
}

TEST(SoundMixer, HoldsBackAShortPieceUntilTheEnd) {
    SoundMixer mixer;
    mixer.begin_phase(1500, 1.0F);
    ASSERT_TRUE(mixer.add(*constant_sound(1500, 0.25F), 0));
    const Frame piece = parlivo::video::make_frame();
    ASSERT_TRUE(mixer.take(*piece, 960, false));
    EXPECT_EQ(piece->nb_samples, 960);
    // Only 540 of the 1500 samples remain, fewer than 960, so a non-final take gives nothing; the
    // final take then releases them, stamped at 960.
    EXPECT_FALSE(mixer.take(*piece, 960, false));
    ASSERT_TRUE(mixer.take(*piece, 960, true));
    EXPECT_EQ(piece->nb_samples, 540);
    EXPECT_EQ(piece->pts, 960);
    EXPECT_FALSE(mixer.take(*piece, 960, true));
}

}  // namespace
