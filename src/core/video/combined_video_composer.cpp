/*
 * Builds the combined video in one decoding pass per input file. Composition::prepare scans both
 * timelines, sizes the inset from the response's first picture, fixes the frame counts and creates
 * both atomic outputs. play then decodes the scenario, recording its freeze picture;
 * hold_scenario_still turns that picture into the response phase's background, and play decodes
 * the response. emit repeats each decoded picture into output frames, while sound goes through the
 * SoundMixer and out in writer-sized pieces. finish flushes the sound, encodes the last frame as
 * the PNG poster, and commits the video before the poster.
 */
#include "core/video/combined_video_composer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/file_io.hpp"
#include "core/video/frame_compositor.hpp"
#include "core/video/inset_geometry.hpp"
#include "core/video/media_decoder.hpp"
#include "core/video/media_input.hpp"
#include "core/video/png_poster.hpp"
#include "core/video/sound_mixer.hpp"
#include "core/video/webm_writer.hpp"
#include "core/video/writer_thread.hpp"

namespace parlivo::video {
namespace {

constexpr float scenario_gain = 0.9F;
constexpr float response_gain = 1.3F;
// The scenario's freeze picture is the one shown this long before its end.
constexpr double scenario_freeze_margin = 0.05;
// Integer division; this is the number of samples that belong to one output frame, the unit for
// the phase ends and the silence padding below.
constexpr std::int64_t samples_per_frame = SoundMixer::sample_rate / frames_per_second;
// Timestamps kept to the millisecond (WebM) may land just after the instant they stand for.
constexpr double timestamp_slack = 0.001;

using Step = std::expected<void, CompositionFailure>;

// A failure carries a message and the underlying cause; a cancellation carries an empty message
// and the cause "cancelled".
CompositionFailure failed(const char* message, std::string cause) { return {false, message, std::move(cause)}; }
CompositionFailure cancelled() { return {true, {}, "cancelled"}; }

// Frames that a stretch of media fills; at least one, so that every picture is seen.
std::int64_t frames_for(double seconds) {
    // Example at 30 fps: 2.34 s × 30 = 70.2, which rounds to 70 frames; a 0.01 s clip still gets
    // 1.
    return std::max<std::int64_t>(1, std::llround(seconds * frames_per_second));
}

// The size a picture is shown at, with the aspect ratio of its pixels applied.
std::pair<int, int> shown_size(const AVFrame& picture) {
    const AVRational aspect = picture.sample_aspect_ratio;
    // A missing, invalid or square pixel aspect keeps the stored size. Any other aspect scales
    // only the width, so 720 × 576 at 16:15 is shown as 768 × 576.
    if (aspect.num <= 0 || aspect.den <= 0 || aspect.num == aspect.den) return {picture.width, picture.height};
    return {static_cast<int>(std::lround(picture.width * av_q2d(aspect))), picture.height};
}

// Points `held` at the same buffers as the picture instead of copying them, reusing the Frame. A
// failed reference is thrown as bad_alloc, which compose_combined_video turns into a failure.
void hold(Frame& held, const AVFrame& picture) {
    if (!held) held = make_frame();
    av_frame_unref(held.get());
    if (av_frame_ref(held.get(), &picture) < 0) throw std::bad_alloc();
}

class Composition {
public:
    Composition(const CompositionRequest& request, std::stop_token stop, const ProgressCallback& progress)
        : request_(request), stop_(std::move(stop)), progress_(progress) {}

    // The order is fixed: the freeze picture exists only after the scenario has played, and the
    // response phase's blend is built from it. It is therefore made into the still before the
    // response plays, then released.
    std::expected<CompositionResult, CompositionFailure> run() {
        if (auto prepared = prepare(); !prepared) return std::unexpected(prepared.error());
        if (auto played = play(scenario_phase()); !played) return std::unexpected(played.error());
        if (auto still = compositor_->hold_scenario_still(*freeze_picture_); !still) {
            return std::unexpected(failed(scenario_load_failed, still.error()));
        }
        freeze_picture_.reset();
        if (auto played = play(response_phase()); !played) return std::unexpected(played.error());
        if (auto finished = finish(); !finished) return std::unexpected(finished.error());
        return CompositionResult{request_.video_output, request_.poster_output, combined_video_mime_type, frames_total_};
    }

private:
    // Holds references into request_ and the scanned timelines, so a Phase must not outlive its
    // Composition. It fills frames first_frame up to, but not including, end_frame.
    struct Phase {
        bool scenario;
        const std::filesystem::path& file;
        const MediaTimeline& timeline;
        const char* failure;
        std::int64_t first_frame;
        std::int64_t end_frame;
        float gain;
    };

    Phase scenario_phase() const {
        return {true, request_.scenario, scenario_, scenario_load_failed, 0, scenario_frames_, scenario_gain};
    }
    Phase response_phase() const {
        // The response's frames continue the scenario's numbering, so its timestamps and sound
        // positions follow straight on.
        return {false, request_.response, response_, response_read_failed, scenario_frames_, frames_total_, response_gain};
    }

    Step prepare() {
        auto scenario = scan_media_timeline(request_.scenario);
        if (!scenario) return std::unexpected(failed(scenario_load_failed, scenario.error()));
        scenario_ = *scenario;
        auto response = scan_media_timeline(request_.response);
        if (!response) return std::unexpected(failed(response_read_failed, response.error()));
        response_ = *response;
        if (stop_.stop_requested()) return std::unexpected(cancelled());

        // The response is opened once here for its first picture, which sets the inset's size and
        // the still shown during the scenario phase, and opened again in play.
        auto first_picture = first_response_picture();
        if (!first_picture) return std::unexpected(first_picture.error());
        const auto [width, height] = shown_size(**first_picture);
        compositor_.emplace(inset_geometry(width, height));
        if (auto still = compositor_->hold_response_still(**first_picture); !still) {
            return std::unexpected(failed(response_read_failed, still.error()));
        }

        scenario_frames_ = frames_for(scenario_.duration);
        frames_total_ = scenario_frames_ + frames_for(response_.duration);
        // Reported only here because report divides by frames_total_, which is at least 2 since
        // each phase gets at least one frame.
        report(0);

        // Both outputs are created before any frame is encoded, so an unusable destination fails
        // early. Neither becomes visible until finish commits it.
        auto video_file = core::AtomicFile::create(request_.video_output);
        if (!video_file) return std::unexpected(failed(combined_video_write_failed, "video: " + video_file.error().message()));
        auto poster_file = core::AtomicFile::create(request_.poster_output);
        if (!poster_file) return std::unexpected(failed(combined_video_write_failed, "poster: " + poster_file.error().message()));
        poster_file_.emplace(std::move(*poster_file));
        auto writer = WebmWriter::create(std::move(*video_file));
        if (!writer) return std::unexpected(failed(composer_init_failed, writer.error()));
        writer_.emplace(std::move(*writer));
        return {};
    }

    std::expected<Frame, CompositionFailure> first_response_picture() const {
        auto decoder = MediaDecoder::open(request_.response, response_.picture_start);
        if (!decoder) return std::unexpected(failed(response_read_failed, decoder.error()));
        for (;;) {
            auto decoded = decoder->next();
            if (!decoded) return std::unexpected(failed(response_read_failed, decoded.error()));
            if (!*decoded) return std::unexpected(failed(response_read_failed, "no picture could be decoded"));
            // Sound decoded before the first picture is skipped here.
            if ((*decoded)->kind == DecodedFrame::Kind::picture) return reference_to(*(*decoded)->frame);
        }
    }

    // Decodes one phase's file and fills the phase's frames and sound from it.
    Step play(const Phase& phase) {
        auto decoder = MediaDecoder::open(phase.file, phase.timeline.picture_start);
        if (!decoder) return std::unexpected(failed(phase.failure, decoder.error()));
        const bool has_sound = decoder->has_sound() && phase.timeline.has_sound;
        // Pictures stamped up to this time may become the freeze picture. For example, a 10 s
        // scenario freezes on its last picture at or before 10 − 0.05 + 0.001 = 9.951 s.
        const double freeze_at = std::max(0.0, phase.timeline.duration - scenario_freeze_margin) + timestamp_slack;
        // The phase's end is given to the mixer in samples: end_frame × samples_per_frame.
        mixer_.begin_phase(phase.end_frame * samples_per_frame, phase.gain);

        Frame current;
        std::int64_t next_frame = phase.first_frame;
        // Repeats `current` into every frame from next_frame up to `end`, never past the phase's
        // end; next_frame carries over between calls.
        const auto fill_until = [&](std::int64_t end) -> Step {
            for (; next_frame < std::min(end, phase.end_frame); ++next_frame) {
                if (auto emitted = emit(phase, *current, next_frame, has_sound); !emitted) return emitted;
            }
            return {};
        };
        for (;;) {
            if (stop_.stop_requested()) return std::unexpected(cancelled());
            auto decoded = decoder->next();
            if (!decoded) return std::unexpected(failed(phase.failure, decoded.error()));
            if (!*decoded) break;
            const DecodedFrame& item = **decoded;
            if (item.kind == DecodedFrame::Kind::sound) {
                if (!has_sound) continue;
                if (auto added = mixer_.add(*item.frame, item.seconds); !added) {
                    return std::unexpected(failed(phase.failure, added.error()));
                }
                // Sound is written out as soon as whole pieces are ready, interleaved with the
                // pictures.
                if (auto written = write_sound(false); !written) return written;
                continue;
            }
            // Each output frame shows the picture nearest to its own instant.
            if (current) {
                if (auto filled = fill_until(phase.first_frame + std::llround(item.seconds * frames_per_second)); !filled) {
                    return filled;
                }
            }
            hold(current, *item.frame);
            // The first scenario picture is always held, and each later one until freeze_at, so
            // the freeze is the last picture before the margin.
            if (phase.scenario && (!freeze_picture_ || item.seconds <= freeze_at)) hold(freeze_picture_, *item.frame);
        }
        if (!current) return std::unexpected(failed(phase.failure, "no picture could be decoded"));
        // The last picture fills the rest of the phase, so a file whose sound outlasts its
        // pictures ends on a still.
        if (auto filled = fill_until(phase.end_frame); !filled) return filled;
        if (auto ended = mixer_.end_phase(); !ended) return std::unexpected(failed(phase.failure, ended.error()));
        return write_sound(false);
    }

    Step emit(const Phase& phase, const AVFrame& picture, std::int64_t frame, bool has_sound) {
        if (stop_.stop_requested()) return std::unexpected(cancelled());
        // A new picture each time: the encoder may still be reading the last one.
        Frame canvas = make_picture(composition_width, composition_height, AV_PIX_FMT_YUV420P);
        auto painted = phase.scenario ? compositor_->paint_scenario_phase(picture, *canvas)
                                      : compositor_->paint_response_phase(picture, *canvas);
        if (!painted) return std::unexpected(failed(phase.failure, painted.error()));
        canvas->pts = frame;
        last_frame_ = reference_to(*canvas);
        if (auto written = writer_->write_picture(std::move(canvas)); !written) {
            return std::unexpected(failed(combined_video_write_failed, written.error()));
        }
        // Without sound, silence keeps the mixer level with the pictures: after frame n it holds
        // (n + 1) × samples_per_frame samples.
        if (!has_sound) mixer_.pad_silence_to((frame + 1) * samples_per_frame);
        if (auto written = write_sound(false); !written) return written;
        report(frame + 1);
        return {};
    }

    Step write_sound(bool finished) {
        for (;;) {
            Frame piece = make_frame();
            // Takes as many pieces as the mixer can give. finished is true only when called from
            // finish, after both phases.
            if (!mixer_.take(*piece, writer_->sound_piece_samples(), finished)) return {};
            if (auto written = writer_->write_sound(std::move(piece)); !written) {
                return std::unexpected(failed(combined_video_write_failed, written.error()));
            }
        }
    }

    // The video is committed before the poster. If the poster's commit fails, the committed video
    // is removed so that neither file is left behind.
    Step finish() {
        if (auto written = write_sound(true); !written) return written;
        if (auto finished = writer_->finish(); !finished) {
            return std::unexpected(failed(combined_video_write_failed, finished.error()));
        }
        // last_frame_ is always set by now, since every phase emits at least one frame.
        auto poster = encode_png(*last_frame_);
        if (!poster) return std::unexpected(failed(combined_video_write_failed, poster.error()));
        if (auto written = poster_file_->write(*poster); !written) {
            return std::unexpected(failed(combined_video_write_failed, "poster: " + written.error().message()));
        }
        if (auto committed = writer_->commit(); !committed) {
            return std::unexpected(failed(combined_video_write_failed, committed.error()));
        }
        if (auto committed = poster_file_->commit(); !committed) {
            std::error_code ignored;
            std::filesystem::remove(request_.video_output, ignored);
            return std::unexpected(failed(combined_video_write_failed, "poster: " + committed.error().message()));
        }
        return {};
    }

    void report(std::int64_t frames_done) {
        if (!progress_) return;
        const std::int64_t percent = frames_done * 100 / frames_total_;
        // Example with 900 frames: after the call at 0, calls follow at 9, 18 and so on as the
        // whole percent changes, and one always comes at 900.
        if (frames_done != 0 && frames_done != frames_total_ && percent == reported_percent_) return;
        reported_percent_ = percent;
        progress_({frames_done, frames_total_});
    }

    const CompositionRequest& request_;
    std::stop_token stop_;
    const ProgressCallback& progress_;

    MediaTimeline scenario_;
    MediaTimeline response_;
    std::int64_t scenario_frames_ = 0;
    std::int64_t frames_total_ = 0;
    std::int64_t reported_percent_ = -1;

    std::optional<FrameCompositor> compositor_;
    std::optional<core::AtomicFile> poster_file_;
    std::optional<WriterThread> writer_;
    SoundMixer mixer_;
    Frame last_frame_;
    // A reference to a scenario picture, held only until run turns it into the response phase's
    // still background.
    Frame freeze_picture_;
};

}  // namespace

std::expected<CompositionResult, CompositionFailure> compose_combined_video(const CompositionRequest& request,
                                                                            std::stop_token stop,
                                                                            const ProgressCallback& progress) {
    try {
        return Composition(request, std::move(stop), progress).run();
    } catch (const std::bad_alloc&) {
        // Called on a worker thread, where an escaping exception would end the program.
        return std::unexpected(failed(combined_video_write_failed, "out of memory"));
    }
}

}  // namespace parlivo::video
