#pragma once

// The combined practice video, made natively from files: the scenario full-frame with the
// response's first picture as a still inset, then the response playing in the inset over the
// scenario's freeze picture; 1280 x 720 at 30 fps, VP8 and Opus in WebM, and a PNG poster of
// the last frame.
//
// Use: call compose_combined_video on a worker thread (or let a CompositionJob own one). It
// touches no global state and no main loop; progress arrives on the calling thread.
//
//     std::stop_source stop;
//     auto result = video::compose_combined_video(
//         {.scenario = "level29.mp4", .response = "take.webm",
//          .video_output = "work/combined.webm", .poster_output = "work/combined.png"},
//         stop.get_token(),
//         [](video::CompositionProgress p) { /* p.frames_done of p.frames_total */ });
//     if (result) { /* result->video, result->poster, result->mime_type */ }
//     else if (result.error().cancelled) { /* nothing was written */ }
//     else { /* show result.error().message; result.error().cause says why */ }
//
// Both output files appear only when the whole composition succeeded, each under its name at
// once (written under a hidden temporary name, then renamed); a failed or cancelled
// composition leaves neither behind. Existing files of those names are replaced.
//
// Timing comes from the files' own timestamps. Each file's clock starts at its first picture
// and it lasts until its picture or its sound ends, whichever is later; the scenario fills
// round(its length × 30) frames, the response the next round(its length × 30), at least one
// each. Every frame shows the picture nearest to its instant. The scenario plays from its
// first picture: the page composer starts it at 0.05 s only to have a picture on its canvas
// before it plays. The scenario's sound is heard at 0.9 in its phase; the response's sound at
// 1.3 in its phase, starting with its first picture, so the answer's first word lands on the
// switch. A response without sound is silence; samples are clamped, never wrapped.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "core/composition_jobs.hpp"

namespace parlivo::video {

using core::combined_video_write_failed;
using core::composer_init_failed;
using core::response_read_failed;
using core::scenario_load_failed;

// The scenario and response to read and the two files to write.
using CompositionRequest = core::CompositionFiles;

struct CompositionProgress {
    std::int64_t frames_done = 0;
    std::int64_t frames_total = 0;
};

// Called with 0 done as soon as the total is known, then whenever another whole percent of the
// frames is done, and last with all of them done, before the files are put in place.
using ProgressCallback = std::function<void(const CompositionProgress&)>;

struct CompositionResult {
    std::filesystem::path video;
    std::filesystem::path poster;
    std::string mime_type;  // "video/webm;codecs=vp8,opus"
    std::int64_t frame_count = 0;
};

struct CompositionFailure {
    bool cancelled = false;
    std::string message;  // one of the sentences above; empty when cancelled
    std::string cause;    // what failed underneath, for diagnosis
};

// Composes the combined video; returns promptly (within about one frame's work) with a
// cancelled failure once `stop` is requested.
[[nodiscard]] std::expected<CompositionResult, CompositionFailure> compose_combined_video(
    const CompositionRequest& request, std::stop_token stop, const ProgressCallback& progress = {});

}  // namespace parlivo::video
