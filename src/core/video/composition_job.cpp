#include "core/video/composition_job.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace parlivo::video {
namespace {

// Leaves the cores to the window, the commands and the page whenever they want them. Linux keeps
// a nice value per thread, and the threads a thread starts (the encoders') take on its value.
constexpr int background_nice = 10;

void run_in_background() noexcept { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), background_nice); }

}  // namespace

CompositionJob::CompositionJob(CompositionRequest request, ProgressCallback progress, Finished finished)
    : thread_([request = std::move(request), progress = std::move(progress),
               finished = std::move(finished)](std::stop_token stop) {
          run_in_background();
          finished(compose_combined_video(request, std::move(stop), progress));
      }) {}

}  // namespace parlivo::video
