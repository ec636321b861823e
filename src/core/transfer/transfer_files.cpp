/*
 * Thin POSIX helpers for transfers: an existence test, exclusively created files with complete
 * writes, chunked reads, private folders, flushes of one folder or of a whole file system, tree
 * removal, and hidden names for partial output. Failures answer std::error_code, except for the
 * noexcept helpers, which ignore theirs.
 */
#include "core/transfer/transfer_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace parlivo::transfer {
namespace fs = std::filesystem;

using core::FileDescriptor;
using core::last_system_error;

bool is_present(const fs::path& path) noexcept {
    struct stat info{};
    // lstat does not follow links, so a dangling symlink counts as present.
    return ::lstat(path.c_str(), &info) == 0;
}

std::expected<NewFile, std::error_code> NewFile::create(const fs::path& path) {
    // O_EXCL with O_NOFOLLOW makes creation fail when anything, a symlink included, already exists
    // at the path.
    auto file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, core::private_file_mode);
    if (!file) return std::unexpected(file.error());
    return NewFile(std::move(*file));
}

std::expected<void, std::error_code> NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried. A short write removes only the bytes written and
            // loops over the rest.
            if (errno == EINTR) continue;
            return std::unexpected(last_system_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> NewFile::finish() {
    // Starts writing the file to the disk without waiting for it, so that the flush of the whole
    // lot at the end finds most of it done, the disk having worked while the next file was made.
    ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return file_.close();
}

std::expected<std::uint64_t, std::error_code> read_in_pieces(const fs::path& path, std::span<char> buffer,
                                                             const std::function<bool(std::string_view)>& consume) {
    const auto file = FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW);
    if (!file) return std::unexpected(file.error());
    struct stat info{};
    if (::fstat(file->get(), &info) != 0) return std::unexpected(last_system_error());
    // Only regular files are read; a device or a folder is refused with invalid_argument.
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    ::posix_fadvise(file->get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(file->get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(last_system_error());
        if (got == 0) return total;
        total += static_cast<std::uint64_t>(got);
        // When `consume` answers false, the bytes handed over so far are returned as a success,
        // not as an error.
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return total;
    }
}

std::expected<void, std::error_code> create_private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), core::private_folder_mode) != 0) return std::unexpected(last_system_error());
    return {};
}

void sync_folder(const fs::path& folder) noexcept {
    // Errors opening or flushing the folder are ignored.
    if (const auto fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY)) ::fsync(fd->get());
}

void sync_file_system(const fs::path& path) noexcept {
    // syncfs flushes the whole file system holding `path`, not only that file.
    if (const auto fd = FileDescriptor::open(path, O_RDONLY)) ::syncfs(fd->get());
}

void remove_tree(const fs::path& folder) noexcept {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::expected<fs::path, std::error_code> hidden_partial_sibling(const fs::path& path) {
    const auto tag = core::random_hex(6);
    if (!tag) return std::unexpected(tag.error());
    // For "/out/Ann - day" this gives "/out/.Ann - day.<tag>.partial". The leading dot hides it,
    // and the random tag keeps concurrent exports apart.
    return path.parent_path() / ("." + path.filename().native() + "." + *tag + ".partial");
}

}  // namespace parlivo::transfer
