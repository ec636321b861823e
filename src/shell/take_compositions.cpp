/*
 * Runs one take composition at a time as a background job. start cancels any current job and then
 * starts one whose work is a CompositionJob, with its progress and outcome callbacks forwarded to
 * the job's reporter. Success is reported as JSON built by result_json; cancellation and failure
 * are reported apart. current_ keeps the id so cancel can reach the running job.
 */
#include "shell/take_compositions.hpp"

#include <memory>
#include <utility>

#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "core/video/composition_job.hpp"

namespace parlivo::shell {
namespace {

// Both paths pass through path_to_text and are quoted; a result with 120 frames ends in
// "frames":120}.
std::string result_json(const video::CompositionResult& result) {
    return "{\"videoPath\":" + core::json::quote(core::path_to_text(result.video)) +
           ",\"posterPath\":" + core::json::quote(core::path_to_text(result.poster)) +
           ",\"mimeType\":" + core::json::quote(result.mime_type) + ",\"frames\":" + std::to_string(result.frame_count) +
           "}";
}

}  // namespace

std::uint64_t TakeCompositions::start(const core::CompositionFiles& files) {
    cancel();
    current_ = jobs_.start([&files](JobReporter reporter) -> BackgroundJobs::Work {
        return std::make_shared<video::CompositionJob>(
            files,
            [reporter](const video::CompositionProgress& progress) {
                reporter.progress(progress.frames_done, progress.frames_total);
            },
            [reporter](std::expected<video::CompositionResult, video::CompositionFailure> outcome) {
                if (outcome) {
                    reporter.succeeded(result_json(*outcome));
                } else if (outcome.error().cancelled) {
                    reporter.cancelled();
                } else {
                    // The failure's cause is passed on with the message, unlike transfer failures.
                    reporter.failed(outcome.error().message, outcome.error().cause);
                }
            });
    });
    return *current_;
}

void TakeCompositions::cancel() {
    // std::exchange clears current_ before cancelling, so a second cancel does nothing.
    if (current_) jobs_.cancel(*std::exchange(current_, std::nullopt));
}

}  // namespace parlivo::shell
