#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/os.hpp"

namespace parlivo::core {

// The lock file inside the app data folder. Hidden: the local-file scheme never serves it.
inline constexpr std::string_view data_folder_lock_name = ".lock";

// One process's hold on the app data folder, so that two copies of the app never save their
// whole state over each other's. An advisory lock on a private file in the folder: the kernel
// drops it when the process ends, however it ends, and child processes do not inherit it.
class DataFolderLock {
public:
    // Makes the folder (private to the user) when it is missing, then takes the lock. Nothing
    // when another process holds it; an error when the folder or the lock file cannot be made
    // or the lock cannot be taken for another reason.
    [[nodiscard]] static std::expected<std::optional<DataFolderLock>, std::error_code> try_acquire(
        const std::filesystem::path& data_dir);

private:
    explicit DataFolderLock(FileDescriptor fd) noexcept : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

}  // namespace parlivo::core
