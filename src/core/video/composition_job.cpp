#include "core/video/composition_job.hpp"

#include <utility>

namespace parlivo::video {

CompositionJob::CompositionJob(CompositionRequest request, ProgressCallback progress, Finished finished)
    : thread_([request = std::move(request), progress = std::move(progress),
               finished = std::move(finished)](std::stop_token stop) {
          finished(compose_combined_video(request, std::move(stop), progress));
      }) {}

}  // namespace parlivo::video
