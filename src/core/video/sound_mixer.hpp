#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/video/libav.hpp"

namespace parlivo::video {

// The combined video's sound: 48 kHz stereo, interleaved float, laid out on the output's own
// timeline phase by phase. Each phase holds one source at one gain, starting where its first
// picture starts; a source's samples follow one another from its first timestamp on, so it
// stays in step with its pictures; whatever a source leaves uncovered is silence, and what it
// holds beyond its phase is cut.
class SoundMixer {
public:
    static constexpr int sample_rate = 48000;
    static constexpr int channels = 2;

    SoundMixer() = default;
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;
    ~SoundMixer() { av_channel_layout_uninit(&source_layout_); }

    // The next phase runs from the current end of the track to `end_sample`, at `gain`.
    void begin_phase(std::int64_t end_sample, float gain);
    // A decoded piece of the phase's source whose first sample plays `seconds` after the phase starts.
    [[nodiscard]] std::expected<void, std::string> add(const AVFrame& sound, double seconds);
    // For a phase whose source has no sound: silence up to `sample`, so that the sound keeps
    // pace with the pictures instead of arriving all at once at the phase's end.
    void pad_silence_to(std::int64_t sample);
    // Passes on what the resampler holds and fills the phase up with silence.
    [[nodiscard]] std::expected<void, std::string> end_phase();

    // Moves the next `samples` samples into `piece` (stamped with its first sample's index) when
    // that many are ready; after the last phase, `finished` lets a shorter last piece through.
    [[nodiscard]] bool take(AVFrame& piece, int samples, bool finished);

private:
    [[nodiscard]] std::expected<void, std::string> resample(const std::uint8_t* const* input, int input_samples);
    void append(const float* samples, std::int64_t count);
    void append_silence(std::int64_t count);
    [[nodiscard]] std::int64_t end_of_track() const noexcept;

    ResampleContext resampler_;
    AVChannelLayout source_layout_{};
    int source_rate_ = 0;
    int source_format_ = -1;

    std::int64_t phase_start_ = 0;
    std::int64_t phase_end_ = 0;
    float gain_ = 1;
    bool placed_ = false;        // the phase's first piece has been placed
    std::int64_t skip_ = 0;      // samples still to drop because they come before the phase

    std::vector<float> pending_;        // interleaved samples, taken from `taken_` on
    std::size_t taken_ = 0;             // values of pending_ already taken
    std::int64_t pending_start_ = 0;    // track index of the first sample not yet taken
    std::vector<float> converted_;      // the resampler's output, reused
};

}  // namespace parlivo::video
