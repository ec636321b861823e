#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/app_folders.hpp"

namespace parlivo::core {

// The folders the page builds media locations from.
struct DesktopAssetPaths {
    std::filesystem::path scenariosDir;
    std::filesystem::path thumbnailsDir;
    std::filesystem::path patientsDir;
};

// The first candidate that exists (following symbolic links; folder or not), or nothing.
[[nodiscard]] std::optional<std::filesystem::path> first_existing_path(std::span<const std::filesystem::path> candidates);

// Finds the installed scenario videos and thumbnails and makes sure the media root exists.
[[nodiscard]] std::expected<DesktopAssetPaths, std::string> load_asset_paths(const AppFolders& folders);

}  // namespace parlivo::core
