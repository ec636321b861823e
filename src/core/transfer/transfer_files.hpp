#pragma once

// The system calls of export, backup and restore beyond the core's own (`core/os.hpp`): new
// private files written in one go, reading in pieces, flushes, and removal of whole trees.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <system_error>

#include "core/os.hpp"

namespace parlivo::transfer {

// Whether anything (a link included, not followed) is at `path`.
[[nodiscard]] bool is_present(const std::filesystem::path& path) noexcept;

// A new file, private to the user, written from the start. Durability is the caller's: many
// files are flushed at once with sync_file_system(). A file dropped before finish() stays as far
// as it was written: its folder is the unit that the caller removes on failure.
class NewFile {
public:
    // Fails with `std::errc::file_exists` when something is at `path`; never follows a link.
    [[nodiscard]] static std::expected<NewFile, std::error_code> create(const std::filesystem::path& path);

    [[nodiscard]] std::expected<void, std::error_code> write(std::string_view bytes);
    // Closes the file, reporting what close(2) reports (some file systems report delayed write
    // errors only there).
    [[nodiscard]] std::expected<void, std::error_code> finish();

private:
    explicit NewFile(core::FileDescriptor file) noexcept : file_(std::move(file)) {}
    core::FileDescriptor file_;
};

// Reads the regular file at `path` (a link is refused) piece by piece into `buffer`, handing each
// piece to `consume`, which returns false to stop early. Answers the number of bytes read.
[[nodiscard]] std::expected<std::uint64_t, std::error_code> read_in_pieces(
    const std::filesystem::path& path, std::span<char> buffer, const std::function<bool(std::string_view)>& consume);

// Creates `folder` (0700); fails with `std::errc::file_exists` when something is there.
[[nodiscard]] std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// Flushes a folder's entries (a rename or a new file in it) to disk.
void sync_folder(const std::filesystem::path& folder) noexcept;

// Flushes everything written to the file system that holds `path`.
void sync_file_system(const std::filesystem::path& path) noexcept;

// Removes a folder and everything in it; links inside are removed, never followed.
void remove_tree(const std::filesystem::path& folder) noexcept;

// A hidden name beside `path` that no one else uses: ".<name>.<12 hex digits>.partial".
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> hidden_partial_sibling(const std::filesystem::path& path);

}  // namespace parlivo::transfer
