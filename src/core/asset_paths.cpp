#include "core/asset_paths.hpp"

#include <sys/stat.h>

#include <array>

#include "core/patient_media.hpp"
#include "core/utf8.hpp"

namespace parlivo::core {
namespace {

namespace fs = std::filesystem;

// Where packaging may have put each folder, relative to the resource folder, most likely first.
constexpr std::array<std::string_view, 3> scenario_candidates{"public/assets/scenarios",
                                                              "_up_/_up_/public/assets/scenarios", "scenarios"};
constexpr std::array<std::string_view, 3> thumbnail_candidates{
    "public/assets/scenario-thumbs", "_up_/_up_/public/assets/scenario-thumbs", "scenario-thumbs"};

std::optional<fs::path> find_in(const fs::path& resource_dir, std::span<const std::string_view> relative_candidates) {
    std::array<fs::path, 3> candidates;
    for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i] = resource_dir / relative_candidates[i];
    return first_existing_path(candidates);
}

}  // namespace

std::optional<fs::path> first_existing_path(std::span<const fs::path> candidates) {
    for (const auto& candidate : candidates) {
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0) return candidate;
    }
    return std::nullopt;
}

std::expected<DesktopAssetPaths, std::string> load_asset_paths(const AppFolders& folders) {
    const auto resource_dir = folders.resource_dir();
    if (!resource_dir) return std::unexpected("Could not resolve resource directory: " + resource_dir.error());

    auto scenarios = find_in(*resource_dir, scenario_candidates);
    if (!scenarios) return std::unexpected("Could not locate bundled scenarios inside " + path_to_text(*resource_dir));
    auto thumbnails = find_in(*resource_dir, thumbnail_candidates);
    if (!thumbnails) return std::unexpected("Could not locate bundled thumbnails inside " + path_to_text(*resource_dir));
    auto patients = patient_media_dir(folders);
    if (!patients) return std::unexpected(patients.error());
    return DesktopAssetPaths{std::move(*scenarios), std::move(*thumbnails), std::move(*patients)};
}

}  // namespace parlivo::core
