#include "core/transfer/transfer_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#include <cerrno>
#include <utility>

namespace parlivo::transfer {
namespace fs = std::filesystem;

namespace {

constexpr mode_t private_file_mode = 0600;
constexpr mode_t private_folder_mode = 0700;

// Closes the descriptor it holds when it goes.
struct ScopedDescriptor {
    explicit ScopedDescriptor(int descriptor) noexcept : fd(descriptor) {}
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    ~ScopedDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

std::error_code last_system_error() noexcept { return {errno, std::system_category()}; }

bool is_present(const fs::path& path) noexcept {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

std::expected<NewFile, std::error_code> NewFile::create(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_file_mode);
    if (fd < 0) return std::unexpected(last_system_error());
    return NewFile(fd);
}

NewFile::NewFile(NewFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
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
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(last_system_error());
    return {};
}

std::expected<std::uint64_t, std::error_code> read_in_pieces(const fs::path& path, std::span<char> buffer,
                                                             const std::function<bool(std::string_view)>& consume) {
    const ScopedDescriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(last_system_error());
    struct stat info{};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(last_system_error());
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(last_system_error());
        if (got == 0) return total;
        total += static_cast<std::uint64_t>(got);
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return total;
    }
}

std::expected<void, std::error_code> create_private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), private_folder_mode) != 0) return std::unexpected(last_system_error());
    return {};
}

std::expected<void, std::error_code> rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_system_error());
    // File systems without the flag (some removable-media ones): link() refuses to replace too,
    // and where links are unsupported, a check just before the rename is the best there is.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) return std::unexpected(last_system_error());
    struct stat info{};
    if (::lstat(to.c_str(), &info) == 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_system_error());
    return {};
}

void sync_folder(const fs::path& folder) noexcept {
    const ScopedDescriptor fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fd.fd >= 0) ::fsync(fd.fd);
}

void sync_file_system(const fs::path& path) noexcept {
    const ScopedDescriptor fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd >= 0) ::syncfs(fd.fd);
}

void remove_tree(const fs::path& folder) noexcept {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::expected<std::string, std::error_code> random_hex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        return std::unexpected(last_system_error());
    }
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : random) {
        hex += hex_digits[byte >> 4];
        hex += hex_digits[byte & 0xF];
    }
    return hex;
}

std::expected<fs::path, std::error_code> hidden_partial_sibling(const fs::path& path) {
    const auto tag = random_hex(6);
    if (!tag) return std::unexpected(tag.error());
    return path.parent_path() / ("." + path.filename().native() + "." + *tag + ".partial");
}

}  // namespace parlivo::transfer
