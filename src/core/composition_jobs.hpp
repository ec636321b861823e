#pragma once

// The combined video is composed on a worker thread that the shell owns. The commands that
// start and stop it reach that thread through this interface, so that the core itself stays
// free of threads, main loops and the video libraries.

#include <cstdint>
#include <filesystem>

namespace parlivo::core {

// The finished sentences a composition that cannot be made reports to the clinician.
inline constexpr const char* scenario_load_failed = "Could not load the bundled scenario video.";
inline constexpr const char* response_read_failed = "Could not read the local response video.";
inline constexpr const char* composer_init_failed = "Could not initialize the local video composer.";
inline constexpr const char* combined_video_write_failed = "Could not write the local combined video.";

// What one composition reads and writes.
struct CompositionFiles {
    std::filesystem::path scenario;       // any video FFmpeg reads; the bundled ones are H.264/AAC MP4
    std::filesystem::path response;       // the recorded answer; the page records VP8/Opus WebM
    std::filesystem::path video_output;   // the combined WebM
    std::filesystem::path poster_output;  // its PNG poster
};

// The take's composition: one at a time.
class CompositionJobs {
public:
    virtual ~CompositionJobs() = default;

    // Cancels any composition still running, starts composing `files` in the background and
    // answers the number by which the page hears of the job.
    virtual std::uint64_t start(const CompositionFiles& files) = 0;

    // Cancels the running composition, if any, and returns once it has let go of its files.
    virtual void cancel() = 0;
};

}  // namespace parlivo::core
