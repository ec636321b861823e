#include "core/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

namespace parlivo::core {
namespace fs = std::filesystem;

std::expected<std::optional<DataFolderLock>, std::error_code> DataFolderLock::try_acquire(const fs::path& data_dir) {
    if (auto created = create_private_directories(data_dir); !created) return std::unexpected(created.error());

    // Only locked, never written, so opened read-only. Not followed through a link, and closed
    // on exec so that the web view's helper processes never keep the folder locked after the
    // app has gone.
    const fs::path path = data_dir / data_folder_lock_name;
    auto fd = FileDescriptor::open(path, O_RDONLY | O_CREAT | O_NOFOLLOW, private_file_mode);
    if (!fd) return std::unexpected(fd.error());
    while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) return std::unexpected(last_system_error());
    }
    return std::optional<DataFolderLock>(DataFolderLock(std::move(*fd)));
}

}  // namespace parlivo::core
