#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "core/app_folders.hpp"

namespace parlivo::core {

// Temporary files of writes a crash cut short are removed once they have not changed for this
// long; a write still under way touches its file far more often.
inline constexpr std::chrono::minutes stale_temporary_file_age{5};

// The per-user application data folder, created private with its missing parents. Fails with
// "Could not resolve app data directory: " or "Could not create app data directory: " and the cause.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ensure_app_data_dir(const AppFolders& folders);

// Start-up care of an existing app data folder, which never touches a file's content: every
// folder and file in it loses the group and other permission bits that earlier versions left,
// and temporary files older than stale_temporary_file_age are removed. Links are not followed.
// Entries it cannot change are left as they are.
void tidy_app_data_folder(const std::filesystem::path& data_dir);

}  // namespace parlivo::core
