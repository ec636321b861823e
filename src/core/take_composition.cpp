/*
 * Checks the response and scenario names and loads the asset folders before touching anything, so
 * a rejected request leaves the running composition and the working files as they were. Only then
 * does it cancel the running job and clear the working folder, keeping the response. It then takes
 * fresh names for the combined video and poster, so the new job gets output files of its own.
 */
#include "core/take_composition.hpp"

#include "core/asset_paths.hpp"
#include "core/working_media.hpp"

namespace parlivo::core {

std::expected<std::uint64_t, std::string> start_take_composition(const AppFolders& folders, CompositionJobs& jobs,
                                                                 std::string_view scenario_file,
                                                                 std::string_view response_path) {
    if (!is_working_file(folders, response_path)) return std::unexpected(std::string(response_read_failed));
    if (!is_visible_file_name(scenario_file)) return std::unexpected(std::string(scenario_load_failed));
    const auto assets = load_asset_paths(folders);
    if (!assets) return std::unexpected(std::string(scenario_load_failed));

    jobs.cancel();
    const std::filesystem::path response(response_path);
    clear_working_media(folders, response);
    auto video = new_working_file(folders, "combined", "webm");
    auto poster = new_working_file(folders, "combined-poster", "png");
    if (!video || !poster) return std::unexpected(std::string(combined_video_write_failed));
    return jobs.start({assets->scenariosDir / scenario_file, response, std::move(*video), std::move(*poster)});
}

void discard_take_media(const AppFolders& folders, CompositionJobs& jobs) {
    jobs.cancel();
    clear_working_media(folders);
}

}  // namespace parlivo::core
