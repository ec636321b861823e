#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace parlivo::core {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

private:
    int fd_;
};

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A name in the same folder that no one else uses: hidden, so that the local-file scheme never
// serves a half-written file, and random, so that a leftover from a crash is never reused.
std::expected<std::filesystem::path, std::error_code> temporary_sibling(const std::filesystem::path& path) {
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        return std::unexpected(last_error());
    }
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string name = ".";
    name += path.filename().native();
    name += '.';
    for (const unsigned char byte : random) {
        name += hex_digits[byte >> 4];
        name += hex_digits[byte & 0xF];
    }
    name += ".partial";
    return path.parent_path() / name;
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::string error_text(const std::error_code& error) { return error.message(); }

bool is_single_path_component(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_error());
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));

    // The size from fstat is only a hint: read until the end of the file.
    std::string content;
    std::size_t size = 0;
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    int read_error = 0;
    bool at_end = false;
    while (!at_end && read_error == 0) {
        content.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            while (size < capacity) {
                const ssize_t got = ::read(fd.get(), data + size, capacity - size);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) read_error = errno;
                if (got <= 0) {
                    at_end = true;
                    break;
                }
                size += static_cast<std::size_t>(got);
            }
            return size;
        });
        capacity *= 2;
    }
    if (read_error != 0) return std::unexpected(std::error_code(read_error, std::system_category()));
    return content;
}

std::expected<AtomicFile, std::error_code> AtomicFile::create(std::filesystem::path path) {
    auto temporary = temporary_sibling(path);
    if (!temporary) return std::unexpected(temporary.error());
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_error());
    return AtomicFile(std::move(path), std::move(*temporary), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)) {
    other.temporary_.clear();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::expected<void, std::error_code> AtomicFile::write(std::string_view bytes) { return write_all(fd_, bytes); }

std::expected<std::int64_t, std::error_code> AtomicFile::seek(std::int64_t offset, int whence) {
    const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) return std::unexpected(last_error());
    return static_cast<std::int64_t>(position);
}

std::expected<void, std::error_code> AtomicFile::commit(Existing existing) {
    std::expected<void, std::error_code> result;
    if (::fsync(fd_) != 0) result = std::unexpected(last_error());
    // close() reports write errors that the file system delayed until then.
    if (::close(std::exchange(fd_, -1)) != 0 && result) result = std::unexpected(last_error());
    if (result) {
        // rename() replaces an existing name in one step; link() refuses to.
        const bool placed = existing == Existing::replace ? ::rename(temporary_.c_str(), path_.c_str()) == 0
                                                          : ::link(temporary_.c_str(), path_.c_str()) == 0;
        if (!placed) result = std::unexpected(last_error());
        if (placed && existing == Existing::replace) temporary_.clear();
    }
    discard();
    if (result) sync_folder(path_.parent_path());
    return result;
}

namespace {

std::expected<void, std::error_code> write_whole(const std::filesystem::path& path, std::string_view bytes,
                                                 AtomicFile::Existing existing) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->commit(existing);
}

}  // namespace

std::expected<void, std::error_code> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    sync_folder(to.parent_path());
    return {};
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    return write_whole(path, bytes, AtomicFile::Existing::replace);
}

std::expected<void, std::error_code> write_new_file_atomically(const std::filesystem::path& path,
                                                               std::string_view bytes) {
    return write_whole(path, bytes, AtomicFile::Existing::keep);
}

}  // namespace parlivo::core
