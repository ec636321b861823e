#include "core/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace parlivo::core {
namespace fs = std::filesystem;
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<std::optional<DataFolderLock>, std::error_code> DataFolderLock::try_acquire(const fs::path& data_dir) {
    std::error_code error;
    fs::create_directories(data_dir.parent_path(), error);
    if (error) return std::unexpected(error);
    if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());

    // Only locked, never written, so opened read-only. Not followed through a link, and closed
    // on exec so that the web view's helper processes never keep the folder locked after the
    // app has gone.
    const fs::path path = data_dir / data_folder_lock_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_error());
    DataFolderLock lock(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) return std::unexpected(last_error());
    }
    return std::optional<DataFolderLock>(std::move(lock));
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace parlivo::core
