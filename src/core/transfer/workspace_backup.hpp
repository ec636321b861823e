#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>

#include "core/app_folders.hpp"
#include "core/transfer/transfer_outcome.hpp"

namespace parlivo::transfer {

struct BackupSummary {
    std::int64_t clientCount = 0;
    std::size_t fileCount = 0;  // media files
    std::uint64_t bytes = 0;    // of the state and the media files
};

// Writes the whole workspace into one archive at `archive_path`: "desktop-state.json", every
// client's media folder under "patients/", and last "manifest.json" with the SHA-256 sum of
// each of them. The device identifier, the lock file, the web view's data and anything hidden
// stay behind. The archive appears under its name only once it is complete; a failed or
// cancelled backup leaves nothing. A state file that does not load is refused: its backup could
// not be restored.
[[nodiscard]] std::expected<BackupSummary, TransferFailure> back_up_workspace(const core::AppFolders& folders,
                                                                              const std::filesystem::path& archive_path,
                                                                              const TransferProgress& progress,
                                                                              std::stop_token stop);

}  // namespace parlivo::transfer
