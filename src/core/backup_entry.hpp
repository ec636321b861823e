#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace parlivo::core {

// What an archive entry says it is, before anything is written for it.
enum class ArchiveEntryType { file, folder, symbolic_link, hard_link, other };

// Where an accepted entry of a backup goes inside the data folder.
struct BackupEntry {
    enum class Role { manifest, state, media, folder };
    Role role;
    std::string client;  // the client folder's name, for media and client folders
    std::string file;    // the media file's name
};

// Accepts only what a backup holds: "manifest.json", "desktop-state.json", and plain files in
// client folders ("patients/<id>/<name>", names not hidden), plus the folders "patients" and
// "patients/<id>" that archivers add. Anything else is refused with the sentence the restore
// reports: links, absolute paths, paths with "..", and entries that are no part of a backup.
[[nodiscard]] std::expected<BackupEntry, std::string> classify_backup_entry(std::string_view name, ArchiveEntryType type);

// The path of a client's media file inside the data folder, as a backup names it.
[[nodiscard]] std::string backup_media_path(std::string_view client, std::string_view file);

}  // namespace parlivo::core
