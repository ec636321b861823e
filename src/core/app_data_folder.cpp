/*
 * Creates the private app data folder and tidies an existing one at start-up. tidy_app_data_folder
 * walks the tree with lstat, so links are never followed. It deletes regular files with temporary
 * names that have gone unchanged past stale_temporary_file_age, and strips the group and other
 * bits from every other file and folder it reaches. Failures of chmod, unlink or the walk are
 * ignored.
 */
#include "core/app_data_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.hpp"
#include "core/os.hpp"

namespace parlivo::core {
namespace fs = std::filesystem;
namespace {

constexpr mode_t group_and_other_bits = 077;

void make_private(const fs::path& path, const struct stat& info) {
    // Keeps the owner, set-user-ID, set-group-ID and sticky bits, so mode 0755 becomes 0700; chmod
    // is skipped when those bits are already clear.
    if ((info.st_mode & group_and_other_bits) != 0) ::chmod(path.c_str(), info.st_mode & 07777 & ~group_and_other_bits);
}

bool is_stale(const struct stat& info) {
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    return std::chrono::system_clock::now() - changed > stale_temporary_file_age;
}

}  // namespace

std::expected<fs::path, std::string> ensure_app_data_dir(const AppFolders& folders) {
    auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected("Could not resolve app data directory: " + data_dir.error());
    if (const auto created = create_private_directories(*data_dir); !created) {
        return std::unexpected("Could not create app data directory: " + created.error().message());
    }
    return std::move(*data_dir);
}

void tidy_app_data_folder(const fs::path& data_dir) {
    struct stat info{};
    // The data folder itself must be a real directory, not a link to one, or nothing is touched.
    if (::lstat(data_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    make_private(data_dir, info);

    std::error_code error;
    fs::recursive_directory_iterator entry(data_dir, fs::directory_options::skip_permission_denied, error);
    // An iteration error ends the walk instead of throwing; entries visited before it have already
    // been tidied.
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path& path = entry->path();
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode) && is_temporary_file_name(path.filename().native()) && is_stale(info)) {
            ::unlink(path.c_str());
        } else if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
            make_private(path, info);
        }
    }
}

}  // namespace parlivo::core
