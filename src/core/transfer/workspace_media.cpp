/*
 * Finds a workspace's media by scanning the data folder's "patients" folder with lstat. Client
 * folders are one level down and media files one level below them. Hidden names, links and other
 * types are skipped. Each listing is sorted, so the results come out in a stable order.
 */
#include "core/transfer/workspace_media.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

// An empty name is treated as hidden too.
bool is_hidden(const std::string& name) { return name.empty() || name.front() == '.'; }

// The names of the entries of `folder` whose lstat type is `type`, sorted; hidden ones left out.
std::expected<std::vector<std::string>, std::error_code> entries_of_type(const fs::path& folder, mode_t type) {
    std::vector<std::string> names;
    std::error_code error;
    // The iterator reports errors through `error`, which ends the loop; a failed increment ends it
    // the same way.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().native();
        struct stat info{};
        // lstat sees a link as a link, so links never match S_IFDIR or S_IFREG. An entry that
        // vanished since it was listed is skipped silently.
        if (is_hidden(name) || ::lstat(entry->path().c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type) continue;
        names.push_back(std::move(name));
    }
    // On any error the partial list is dropped.
    if (error) return std::unexpected(error);
    // A plain byte-wise sort of the names.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::expected<std::vector<std::string>, std::error_code> list_client_folders(const fs::path& data_dir) {
    const fs::path root = data_dir / "patients";
    struct stat info{};
    // If "patients" is missing, or is a link or a file, the result is an empty list, not an error.
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::vector<std::string>{};
    return entries_of_type(root, S_IFDIR);
}

std::expected<std::vector<WorkspaceMediaFile>, std::error_code> list_workspace_media(const fs::path& data_dir) {
    const auto clients = list_client_folders(data_dir);
    if (!clients) return std::unexpected(clients.error());
    std::vector<WorkspaceMediaFile> files;
    for (const std::string& client : *clients) {
        const fs::path folder = data_dir / "patients" / client;
        const auto names = entries_of_type(folder, S_IFREG);
        // One unreadable client folder fails the whole listing.
        if (!names) return std::unexpected(names.error());
        for (const std::string& name : *names) {
            struct stat info{};
            const fs::path path = folder / name;
            // A second lstat reads the size; a file removed between listing and this call is left
            // out.
            if (::lstat(path.c_str(), &info) != 0) continue;
            // The size is taken now; a backup streams exactly this many bytes.
            files.push_back({client, name, path, static_cast<std::uint64_t>(info.st_size)});
        }
    }
    return files;
}

}  // namespace parlivo::transfer
