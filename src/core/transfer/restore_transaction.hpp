#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace parlivo::transfer {

// A restore is staged in a hidden folder of the data folder, ".restore-<12 hex digits>", on the
// same file system as the workspace so that its files move in by rename.
inline constexpr std::string_view restore_staging_prefix = ".restore-";

// The private staging folder of a new restore.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> create_restore_staging(const std::filesystem::path& data_dir);

// Where the staged state waits until it becomes the workspace's state file.
[[nodiscard]] std::filesystem::path staged_state_path(const std::filesystem::path& staging);

// How staged files become the workspace.
struct RestorePlan {
    struct Placement {
        std::filesystem::path staged;
        std::filesystem::path target;  // nothing is there yet
    };
    std::vector<Placement> placements;
    std::vector<std::filesystem::path> new_folders;       // client folders to make first, in this order
    std::vector<std::filesystem::path> obsolete_files;    // the old workspace's, removed after the switch
    std::vector<std::filesystem::path> obsolete_folders;  // removed after them, when empty
};

// Makes the staged restore the workspace so that a crash at any moment leaves the old workspace
// or the new one. A journal in the staging folder first lists every change; the media then move
// in beside the old ones, where the old state never looks; the staged state is renamed over the
// state file, which is the one moment the workspace changes; and only then do the old
// workspace's files go. Until the switch, a failure takes the new files out again and answers the
// error; the staging folder is gone in the end either way. After a crash,
// recover_interrupted_restores() finishes the work: back to the old workspace when the state was
// not switched yet, on to the new one when it was.
[[nodiscard]] std::expected<void, std::error_code> apply_restore(const std::filesystem::path& data_dir,
                                                                const std::filesystem::path& staging,
                                                                const RestorePlan& plan);

// Finishes every restore of `data_dir` that a crash cut short, as apply_restore() describes. Run
// before anything reads the workspace: at start-up and before a restore.
void recover_interrupted_restores(const std::filesystem::path& data_dir);

}  // namespace parlivo::transfer
