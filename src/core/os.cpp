/*
 * Wraps the Linux calls the core needs and turns each failure into a std::error_code, taken from
 * errno right after the call or built from an errc for checks the code makes itself.
 * FileDescriptor owns one descriptor and closes it on destruction, on move assignment or through
 * an explicit close(). random_hex draws its bytes through fill_random. The folder creation and the
 * non-replacing rename decide their steps from stat results.
 */
#include "core/os.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace parlivo::core {
namespace fs = std::filesystem;

std::error_code last_system_error() noexcept { return {errno, std::system_category()}; }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Self-move is skipped so that the descriptor is not closed and then kept.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<FileDescriptor, std::error_code> FileDescriptor::open(const fs::path& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(last_system_error());
    return FileDescriptor(fd);
}

std::expected<void, std::error_code> FileDescriptor::close() noexcept {
    // The member is cleared before close(2) runs, so even a failed close leaves nothing for the
    // destructor to close again; on a descriptor that is already -1, close(2) fails and that error
    // is returned.
    if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(last_system_error());
    return {};
}

std::expected<void, std::error_code> fill_random(std::span<unsigned char> bytes) noexcept {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked, so the loop asks again for the rest; with
        // flags 0 it waits until the kernel source is ready.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_system_error());
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

std::expected<std::string, std::error_code> random_hex(std::size_t byte_count) {
    std::vector<unsigned char> bytes(byte_count);
    if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * byte_count);
    for (const unsigned char byte : bytes) {
        // High nibble first, two digits per byte: byte 0x3a becomes "3a", so the text is twice
        // byte_count long.
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::expected<void, std::error_code> create_private_directories(const fs::path& folder) {
    // Walk up to the first folder that exists, then make the missing ones top down.
    std::vector<fs::path> missing;
    // For "/a/b/c" with only "/a" present, missing ends as [/a/b/c, /a/b], and the second loop
    // makes /a/b and then /a/b/c; a relative path stops when its parent becomes empty.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info{};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
            break;
        }
        if (errno != ENOENT) return std::unexpected(last_system_error());
        missing.push_back(at);
        // The root is its own parent, so without this stop a missing root would be pushed again
        // forever.
        if (at == at.parent_path()) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        // Another process may make the same folder meanwhile; that is no error.
        if (::mkdir(at->c_str(), private_folder_mode) != 0 && errno != EEXIST) return std::unexpected(last_system_error());
    }
    return {};
}

std::expected<void, std::error_code> rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL and ENOSYS mean a file system or kernel without RENAME_NOREPLACE; every other
    // failure, EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_system_error());
    // File systems without the flag (some removable-media ones, where exports go): link() refuses
    // to replace too, and where links are unsupported, a check just before the rename is the best
    // there is.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) return std::unexpected(last_system_error());
    struct stat info{};
    // lstat rather than stat, so a dangling symbolic link at `to` still counts as taken.
    if (::lstat(to.c_str(), &info) == 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_system_error());
    return {};
}

std::expected<std::uint64_t, std::error_code> free_disk_bytes(const fs::path& path) {
    struct statvfs info{};
    if (::statvfs(path.c_str(), &info) != 0) return std::unexpected(last_system_error());
    // Blocks free to unprivileged users times the fragment size: 1000 such blocks of 4096 bytes
    // give 4096000.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void set_environment_default(const char* name, const char* value) noexcept { ::setenv(name, value, 0); }

void return_free_memory() noexcept { malloc_trim(0); }

}  // namespace parlivo::core
