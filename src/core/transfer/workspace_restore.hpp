#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "core/app_folders.hpp"
#include "core/transfer/transfer_outcome.hpp"

namespace parlivo::transfer {

// What a backup says about itself, read from its manifest without checking the sums.
struct BackupOverview {
    std::string createdAt;
    std::int64_t clientCount = 0;
    std::size_t fileCount = 0;
    std::uint64_t bytes = 0;
};

// Reads the manifest of a backup, refusing an archive that is not one or holds an unsafe entry.
[[nodiscard]] std::expected<BackupOverview, TransferFailure> read_backup_overview(const std::filesystem::path& archive_path);

enum class RestoreMode {
    replace,  // the backup's clients, progress, settings and media take the place of this computer's
    merge     // both are kept; see core::merge_states for a client or level in both
};

struct RestoreSummary {
    std::int64_t clientCount = 0;  // in the workspace afterwards
    std::size_t filesRestored = 0;
};

// Makes the backup the workspace, or merges it in. The archive is read whole into a hidden
// folder inside the data folder and every file checked against the manifest before the
// workspace is touched; a refused or failed restore leaves it as it was. Media paths in the
// backup's state are moved to this computer's data folder; a media file whose name is taken by
// a different file here gets a numbered name. The switch itself is restore_transaction's: a
// crash leaves the old workspace or the new one. The device identifier is never touched.
[[nodiscard]] std::expected<RestoreSummary, TransferFailure> restore_workspace(const core::AppFolders& folders,
                                                                              const std::filesystem::path& archive_path,
                                                                              RestoreMode mode,
                                                                              const TransferProgress& progress,
                                                                              std::stop_token stop);

}  // namespace parlivo::transfer
