/*
 * Decides for each archive entry, from its name and type, whether a restore may write it and in
 * what role. Links, empty names, absolute paths, any ".." component and special files are refused,
 * in that order. A remaining name must be the manifest, the state file, a media file two levels
 * under "patients", or the "patients" folder or one client folder.
 */
#include "core/backup_entry.hpp"

#include <vector>

#include "core/backup_manifest.hpp"

namespace parlivo::core {
namespace {

constexpr std::string_view state_entry_name = "desktop-state.json";
constexpr std::string_view media_root_name = "patients";

std::unexpected<std::string> refuse(std::string_view what, std::string_view name) {
    return std::unexpected("Refused to restore a backup entry that " + std::string(what) + ": " + std::string(name));
}

// Every component between slashes, the empty ones of doubled or trailing slashes included.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> components;
    // Splits at each slash, so "patients//a" gives "patients", "", "a"; the empty component then
    // fails is_plain_name.
    for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1)) {
        components.push_back(path.substr(0, slash));
    }
    components.push_back(path);
    return components;
}

// A name the app could have made: one component, not hidden, nothing the file system treats specially.
bool is_plain_name(std::string_view name) noexcept {
    // A leading dot rules out ".", ".." and hidden names alike; NUL and backslash are refused
    // inside a name.
    return !name.empty() && name.front() != '.' && name.find('\0') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

}  // namespace

std::string backup_media_path(std::string_view client, std::string_view file) {
    return std::string(media_root_name) + "/" + std::string(client) + "/" + std::string(file);
}

std::expected<BackupEntry, std::string> classify_backup_entry(std::string_view name, ArchiveEntryType type) {
    if (type == ArchiveEntryType::symbolic_link || type == ArchiveEntryType::hard_link) return refuse("is a link", name);
    if (name.empty()) return refuse("has no name", name);
    if (name.front() == '/') return refuse("is an absolute path", name);

    // Archivers write folders with a trailing slash.
    std::string_view path = name;
    // Only one trailing slash is dropped, and only for folders; a file name ending in "/" keeps an
    // empty last component and is refused below.
    if (type == ArchiveEntryType::folder && path.ends_with('/')) path.remove_suffix(1);
    const auto components = components_of(path);
    for (const std::string_view component : components) {
        // Tested before the type, so a ".." path is reported as leading out even when it names a
        // special file.
        if (component == "..") return refuse("leads out of the data folder", name);
    }
    if (type == ArchiveEntryType::other) return refuse("is not a plain file", name);

    if (type == ArchiveEntryType::file) {
        if (path == backup_manifest_name) return BackupEntry{BackupEntry::Role::manifest, {}, {}};
        if (path == state_entry_name) return BackupEntry{BackupEntry::Role::state, {}, {}};
        if (components.size() == 3 && components[0] == media_root_name && is_plain_name(components[1]) &&
            is_plain_name(components[2])) {
            return BackupEntry{BackupEntry::Role::media, std::string(components[1]), std::string(components[2])};
        }
    } else if (components[0] == media_root_name && (components.size() == 1 || (components.size() == 2 && is_plain_name(components[1])))) {
        return BackupEntry{BackupEntry::Role::folder, components.size() == 2 ? std::string(components[1]) : std::string(), {}};
    }
    return refuse("is no part of a Parlivo Desktop backup", name);
}

}  // namespace parlivo::core
