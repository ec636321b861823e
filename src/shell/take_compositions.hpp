#pragma once

#include <optional>

#include "core/composition_jobs.hpp"
#include "shell/background_jobs.hpp"

namespace parlivo::shell {

// The take's combined video, composed natively as a background job: one at a time, and a new
// one cancels the one before. The job's value is
//   { videoPath, posterPath, mimeType, frames }
// with the two files in the working folder; a failure's error is the finished sentence the
// clinician reads.
class TakeCompositions final : public core::CompositionJobs {
public:
    explicit TakeCompositions(BackgroundJobs& jobs) : jobs_(jobs) {}

    std::uint64_t start(const core::CompositionFiles& files) override;
    void cancel() override;

private:
    BackgroundJobs& jobs_;
    std::optional<JobId> current_;
};

}  // namespace parlivo::shell
