#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/os.hpp"

namespace parlivo::core {

// The system's own description of an error, as the commands append it to their texts.
[[nodiscard]] std::string error_text(const std::error_code& error);

// Whether `name` names exactly one entry directly inside a folder: not empty, not "." or "..",
// and without "/", "\" or NUL.
[[nodiscard]] bool is_single_path_component(std::string_view name) noexcept;

// The whole content of a file (a folder in its place is an error).
[[nodiscard]] std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// A file that appears under its name only once it is complete: the bytes go to a private,
// hidden temporary file in the same folder, which commit() flushes to disk and renames over the
// name. A file that is dropped before its commit, or whose commit fails, leaves nothing behind;
// a crash can leave the temporary file, which is_temporary_file_name() recognises.
class AtomicFile {
public:
    [[nodiscard]] static std::expected<AtomicFile, std::error_code> create(std::filesystem::path path);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    [[nodiscard]] std::expected<void, std::error_code> write(std::string_view bytes);

    // Moves the write position as lseek(2) does, for writers that go back to fill in a header;
    // answers the new position.
    [[nodiscard]] std::expected<std::int64_t, std::error_code> seek(std::int64_t offset, int whence);

    // Puts the file in place, replacing a file of the same name in one step.
    [[nodiscard]] std::expected<void, std::error_code> commit();

private:
    AtomicFile(std::filesystem::path path, std::filesystem::path temporary, FileDescriptor fd) noexcept
        : path_(std::move(path)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}
    void discard() noexcept;

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    FileDescriptor fd_;
};

// Whether a file name is that of an AtomicFile's temporary file: ".<name>.<12 hex digits>.partial".
[[nodiscard]] bool is_temporary_file_name(std::string_view name) noexcept;

// Replaces `path` with `bytes` so that the file holds either its old content or the new one,
// never a part: the bytes go to a hidden temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over `path`. On failure the temporary file is gone.
[[nodiscard]] std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                                       std::string_view bytes);

// Moves a finished file to `to` within the same file system, replacing a file of that name in
// one step, and makes the move durable.
[[nodiscard]] std::expected<void, std::error_code> rename_durably(const std::filesystem::path& from,
                                                                const std::filesystem::path& to);

}  // namespace parlivo::core
