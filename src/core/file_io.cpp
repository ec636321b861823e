/*
 * Provides file helpers over POSIX descriptors: reading a whole file, replacing a file atomically
 * through AtomicFile, and renaming durably. AtomicFile::create picks a random hidden sibling name
 * and opens it exclusively, and write and seek act on that descriptor directly. commit fsyncs the
 * file, closes it, renames it over the target and then syncs the folder. Both commit and the
 * destructor end in discard, which closes the descriptor and unlinks the temporary file unless a
 * successful rename has already cleared its name.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace parlivo::core {
namespace {

constexpr std::string_view temporary_suffix = ".partial";
constexpr std::size_t temporary_random_bytes = 6;

// write may accept fewer bytes than asked, so the loop moves past what was written and retries
// after a signal interruption.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_system_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A name in the same folder that no one else uses: hidden, so that the local-file scheme never
// serves a half-written file, and random, so that a leftover from a crash is never reused.
std::expected<std::filesystem::path, std::error_code> temporary_sibling(const std::filesystem::path& path) {
    const auto random = random_hex(temporary_random_bytes);
    if (!random) return std::unexpected(random.error());
    // For "state.json" this gives ".state.json.<12 hex digits>.partial", which is the shape
    // is_temporary_file_name checks for.
    return path.parent_path() / ("." + path.filename().native() + "." + *random + std::string(temporary_suffix));
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
    // Failures to open or sync the folder are ignored, because the rename has already taken
    // effect.
    if (const auto fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY)) ::fsync(fd->get());
}

}  // namespace

bool is_temporary_file_name(std::string_view name) noexcept {
    constexpr std::size_t random_digits = 2 * temporary_random_bytes;
    // After the suffix is stripped, the name needs at least a dot, one name character, a dot and
    // 12 lower-case hex digits. For example, ".a.0123456789ab.partial" passes, while upper-case
    // digits or a missing dot before the digits fail.
    if (!name.starts_with('.') || !name.ends_with(temporary_suffix)) return false;
    name.remove_suffix(temporary_suffix.size());
    if (name.size() < 1 + 1 + 1 + random_digits) return false;  // ".", a name, ".", the digits
    const std::string_view digits = name.substr(name.size() - random_digits);
    return name[name.size() - random_digits - 1] == '.' &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string error_text(const std::error_code& error) { return error.message(); }

bool is_single_path_component(std::string_view name) noexcept {
    // The three-character view includes the NUL, which a plain string literal would end at.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    const auto fd = FileDescriptor::open(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    struct stat info{};
    if (::fstat(fd->get(), &info) != 0) return std::unexpected(last_system_error());
    if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));

    // The size from fstat is only a hint: read until the end of the file.
    std::string content;
    std::size_t size = 0;
    // One byte past the reported size lets the first pass reach end-of-file without growing the
    // buffer. An empty or size-less file starts with 4096 bytes.
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    int read_error = 0;
    bool at_end = false;
    while (!at_end && read_error == 0) {
        // resize_and_overwrite keeps the returned number of bytes. The read loop fills the buffer
        // from the current size onward, so earlier bytes survive each growth.
        content.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            while (size < capacity) {
                const ssize_t got = ::read(fd->get(), data + size, capacity - size);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) read_error = errno;
                // Zero means end of file. An error also ends the loop, with errno kept for the
                // return.
                if (got <= 0) {
                    at_end = true;
                    break;
                }
                size += static_cast<std::size_t>(got);
            }
            return size;
        });
        // The buffer grows again only when it filled before end-of-file, for example 4096 then
        // 8192.
        capacity *= 2;
    }
    if (read_error != 0) return std::unexpected(std::error_code(read_error, std::system_category()));
    return content;
}

std::expected<AtomicFile, std::error_code> AtomicFile::create(std::filesystem::path path) {
    auto temporary = temporary_sibling(path);
    if (!temporary) return std::unexpected(temporary.error());
    // O_EXCL makes creation fail rather than open an existing file that has the same random name.
    auto fd = FileDescriptor::open(*temporary, O_WRONLY | O_CREAT | O_EXCL, private_file_mode);
    if (!fd) return std::unexpected(fd.error());
    return AtomicFile(std::move(path), std::move(*temporary), std::move(*fd));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::move(other.fd_)) {
    // Clearing the moved-from name keeps its destructor from unlinking the file that the new
    // object now owns.
    other.temporary_.clear();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    // The descriptor is closed before the unlink. An empty name means commit's rename succeeded,
    // so nothing is removed.
    fd_ = FileDescriptor();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::expected<void, std::error_code> AtomicFile::write(std::string_view bytes) { return write_all(fd_.get(), bytes); }

std::expected<std::int64_t, std::error_code> AtomicFile::seek(std::int64_t offset, int whence) {
    const off_t position = ::lseek(fd_.get(), static_cast<off_t>(offset), whence);
    if (position < 0) return std::unexpected(last_system_error());
    return static_cast<std::int64_t>(position);
}

std::expected<void, std::error_code> AtomicFile::commit() {
    std::expected<void, std::error_code> result;
    // The first error is kept: a later close failure does not replace an fsync failure, and the
    // rename is tried only if both steps succeeded.
    if (::fsync(fd_.get()) != 0) result = std::unexpected(last_system_error());
    if (auto closed = fd_.close(); !closed && result) result = closed;
    if (result) {
        if (::rename(temporary_.c_str(), path_.c_str()) == 0) {
            temporary_.clear();
        } else {
            result = std::unexpected(last_system_error());
        }
    }
    // This runs on both success and failure. After a successful rename temporary_ is empty, so
    // only the descriptor is dropped.
    discard();
    if (result) sync_folder(path_.parent_path());
    return result;
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    // On a write error the AtomicFile goes out of scope, and its destructor removes the temporary
    // file.
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

std::expected<void, std::error_code> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces `to` in one step only when both paths are on the same file system.
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_system_error());
    sync_folder(to.parent_path());
    return {};
}

}  // namespace parlivo::core
