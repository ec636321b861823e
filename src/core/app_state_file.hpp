#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/app_folders.hpp"
#include "core/desktop_state.hpp"

namespace parlivo::core {

// Path of "desktop-state.json" in the application data folder, which it creates when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_state_path(const AppFolders& folders);

// The stored state, or the default state when there is no file yet. A file that cannot be
// read or parsed is left as it is, and a copy of it is kept beside it, so that the save
// which follows a failed load never destroys the only copy.
[[nodiscard]] std::expected<DesktopAppState, std::string> load_app_state(const AppFolders& folders);

// Replaces the stored state as a whole; a crash leaves the old file or the new one.
[[nodiscard]] std::expected<void, std::string> save_app_state(const AppFolders& folders, const DesktopAppState& state);

}  // namespace parlivo::core
