#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/app_folders.hpp"
#include "core/composition_jobs.hpp"

namespace parlivo::core {

// Starts the take's composition of the bundled scenario `scenario_file` (a file name in the
// scenarios folder) and the uploaded response at `response_path` (a working file): cancels the
// composition still running, removes every other working file (results of earlier combinations
// and earlier takes' responses) and hands the files to `jobs`, with fresh names for the combined
// video and its poster in the working folder. Answers the job's number, or the finished sentence
// that says why nothing could start.
[[nodiscard]] std::expected<std::uint64_t, std::string> start_take_composition(const AppFolders& folders,
                                                                              CompositionJobs& jobs,
                                                                              std::string_view scenario_file,
                                                                              std::string_view response_path);

// Ends the take: cancels its composition and empties the working folder.
void discard_take_media(const AppFolders& folders, CompositionJobs& jobs);

}  // namespace parlivo::core
