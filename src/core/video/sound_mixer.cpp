/*
 * Builds the output's sound track one phase at a time. add() turns each source piece into 48 kHz
 * stereo float through a resampler that is kept while the source's rate, format and layout stay
 * the same. The first piece of a phase sets the track position from its time offset. append() then
 * drops samples that fall before that position, cuts whatever runs past the phase end, applies the
 * gain and clamps. The track is worked out from pending_start_, pending_ and taken_, and take()
 * hands it out in pieces from the front. Each phase runs begin_phase, then add or pad_silence_to,
 * then end_phase.
 */
#include "core/video/sound_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace parlivo::video {
namespace {

// av_channel_layout_compare answers 0 only for equal layouts, so a failed comparison also counts
// as a new source.
bool same_layout(const AVChannelLayout& a, const AVChannelLayout& b) { return av_channel_layout_compare(&a, &b) == 0; }

}  // namespace

// The index of the next sample to append. For example, with pending_start_ 1000 and 4000 values
// pending of which 1000 are taken, the result is 1000 + 3000 / 2 = 2500.
std::int64_t SoundMixer::end_of_track() const noexcept {
    return pending_start_ + static_cast<std::int64_t>((pending_.size() - taken_) / channels);
}

void SoundMixer::begin_phase(std::int64_t end_sample, float gain) {
    // A phase starts where the track ends, so phases never overlap; an end before that start is
    // raised to it, which gives an empty phase that keeps nothing.
    phase_start_ = end_of_track();
    phase_end_ = std::max(end_sample, phase_start_);
    gain_ = gain;
    placed_ = false;
    skip_ = 0;
    // The next add() builds a fresh resampler even for an unchanged source; samples the old one
    // still held are lost unless end_phase flushed them.
    resampler_.reset();
}

std::expected<void, std::string> SoundMixer::add(const AVFrame& sound, double seconds) {
    const bool same_source = resampler_ && sound.sample_rate == source_rate_ && sound.format == source_format_ &&
                             same_layout(sound.ch_layout, source_layout_);
    if (!same_source) {
        if (resampler_) {
            // Flushes the old resampler's delayed samples into the track before replacing it, so
            // the end of the previous source is kept.
            if (auto flushed = resample(nullptr, 0); !flushed) return flushed;
        }
        SwrContext* made = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // FFmpeg 5.1 takes the input layout as non-const, though it only reads it.
        int error = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, sample_rate,
                                        const_cast<AVChannelLayout*>(&sound.ch_layout),
                                        static_cast<AVSampleFormat>(sound.format), sound.sample_rate, 0, nullptr);
        // Owned at once, so the context is freed even when this call or a later setup step fails.
        resampler_.reset(made);
        if (error < 0) return std::unexpected(libav_error("swr_alloc_set_opts2", error));
        // A mono source is heard at full level on both sides, as the page's audio graph plays it
        // (the resampler's own mix would lower it by 3 dB).
        if (sound.ch_layout.nb_channels == 1) {
            // One input column, with gain 1 into each of the two output channels.
            static constexpr double both_sides[] = {1.0, 1.0};
            if (error = swr_set_matrix(made, both_sides, 1); error < 0) return std::unexpected(libav_error("swr_set_matrix", error));
        }
        if (error = swr_init(made); error < 0) return std::unexpected(libav_error("swr_init", error));
        // Releases the old layout before copying, since a layout can own a custom channel map.
        av_channel_layout_uninit(&source_layout_);
        av_channel_layout_copy(&source_layout_, &sound.ch_layout);
        source_rate_ = sound.sample_rate;
        source_format_ = sound.format;
    }
    if (!placed_) {
        placed_ = true;
        // Only the first piece of a phase is placed by its timestamp; later pieces follow sample
        // after sample. For example, with a phase at 96000 and a piece at 0.5 s, start is 120000.
        // A track ending at 100000 gets 20000 silent samples, and one ending at 130000 skips the
        // next 10000.
        const std::int64_t start = phase_start_ + std::llround(seconds * sample_rate);
        if (start >= end_of_track()) {
            append_silence(start - end_of_track());
        } else {
            skip_ = end_of_track() - start;
        }
    }
    return resample(sound.extended_data, sound.nb_samples);
}

std::expected<void, std::string> SoundMixer::resample(const std::uint8_t* const* input, int input_samples) {
    // An upper bound on what this input plus the resampler's buffered delay can produce, so
    // converted_ holds the whole output.
    const int capacity = swr_get_out_samples(resampler_.get(), input_samples);
    if (capacity < 0) return std::unexpected(libav_error("swr_get_out_samples", capacity));
    converted_.resize(static_cast<std::size_t>(capacity) * channels);
    auto* output = reinterpret_cast<std::uint8_t*>(converted_.data());
    // swr_convert takes its input as non-const pointers to const samples.
    const int converted = swr_convert(resampler_.get(), &output, capacity, const_cast<const std::uint8_t**>(input), input_samples);
    if (converted < 0) return std::unexpected(libav_error("swr_convert", converted));
    append(converted_.data(), converted);
    return {};
}

void SoundMixer::append(const float* samples, std::int64_t count) {
    // Pending skip is used up first and can span several calls. What remains is cut at the phase
    // end, so count can drop to zero and nothing is appended.
    const std::int64_t dropped = std::min(skip_, count);
    skip_ -= dropped;
    samples += dropped * channels;
    count = std::min(count - dropped, phase_end_ - end_of_track());
    // For example, 0.8 at gain 1.5 gives 1.2, which is clamped to 1.0.
    for (std::int64_t i = 0; i < count * channels; ++i) pending_.push_back(std::clamp(samples[i] * gain_, -1.0F, 1.0F));
}

void SoundMixer::append_silence(std::int64_t count) {
    // Silence is also cut at the phase end. A count of zero or less adds nothing, so padding to a
    // sample already reached does nothing.
    count = std::min(count, phase_end_ - end_of_track());
    if (count > 0) pending_.resize(pending_.size() + static_cast<std::size_t>(count) * channels, 0.0F);
}

void SoundMixer::pad_silence_to(std::int64_t sample) { append_silence(sample - end_of_track()); }

std::expected<void, std::string> SoundMixer::end_phase() {
    if (resampler_) {
        if (auto flushed = resample(nullptr, 0); !flushed) return flushed;
    }
    // Whatever the source left uncovered becomes silence, so the next phase starts exactly at this
    // phase's end.
    append_silence(phase_end_ - end_of_track());
    return {};
}

bool SoundMixer::take(AVFrame& piece, int samples, bool finished) {
    // Ready means the samples from the next untaken index to the track end, capped at `samples`.
    // Before finished only a full piece leaves; after finished a shorter tail may also leave, but
    // an empty piece never does.
    const auto ready = static_cast<int>(std::min<std::int64_t>(end_of_track() - pending_start_, samples));
    if (ready <= 0 || (ready < samples && !finished)) return false;
    av_frame_unref(&piece);
    piece.format = AV_SAMPLE_FMT_FLT;
    piece.sample_rate = sample_rate;
    piece.nb_samples = ready;
    av_channel_layout_default(&piece.ch_layout, channels);
    if (av_frame_get_buffer(&piece, 0) < 0) throw std::bad_alloc();
    const std::size_t values = static_cast<std::size_t>(ready) * channels;
    std::memcpy(piece.data[0], pending_.data() + taken_, values * sizeof(float));
    // The stamp is the track index of the first sample, in units of 1/48000 s.
    piece.pts = pending_start_;
    taken_ += values;
    pending_start_ += ready;
    // Drop what has been taken once it is the larger part, so that the buffer stays small.
    if (taken_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
    }
    return true;
}

}  // namespace parlivo::video
