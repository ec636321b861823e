#pragma once

#include <expected>
#include <functional>
#include <thread>

#include "core/video/combined_video_composer.hpp"

namespace parlivo::video {

// One composition running on a thread of its own, at a lower priority than the rest of the
// process (the threads it starts inherit it), so that a busy machine serves the window and the
// commands first. Holding one job per take gives "one
// composition at a time": replacing or destroying the job cancels the running composition and
// waits for its thread, which stops within about one frame's work and leaves no file behind.
//
// Both callbacks run on the job's thread: hand their values to the main loop from there.
// `finished` is called exactly once, also for a cancelled composition, and before the
// destructor returns.
class CompositionJob {
public:
    using Finished = std::function<void(std::expected<CompositionResult, CompositionFailure>)>;

    CompositionJob(CompositionRequest request, ProgressCallback progress, Finished finished);
    CompositionJob(const CompositionJob&) = delete;
    CompositionJob& operator=(const CompositionJob&) = delete;
    ~CompositionJob() = default;  // the thread is asked to stop and joined

    // Asks the composition to stop without waiting for it.
    void cancel() noexcept { thread_.request_stop(); }

private:
    std::jthread thread_;
};

}  // namespace parlivo::video
