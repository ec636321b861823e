#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace parlivo::core {

// The archive entry that describes a backup; written last, once every sum is known.
inline constexpr std::string_view backup_manifest_name = "manifest.json";
inline constexpr std::string_view backup_format_name = "parlivo-desktop-backup";
inline constexpr std::int64_t backup_format_version = 1;

// One file of the backup, named by its path inside the data folder ("patients/<id>/<name>").
struct BackupFile {
    std::string path;
    std::int64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const BackupFile&) const = default;
};

struct BackupManifest {
    std::string createdAt;   // UTC timestamp of the backup
    std::string dataFolder;  // the data folder it was made from, to move the state's paths to the new one
    std::int64_t clientCount = 0;
    std::vector<BackupFile> files;

    bool operator==(const BackupManifest&) const = default;
};

// The manifest as a JSON document, one file per line so that a person can read it.
[[nodiscard]] std::string render_backup_manifest(const BackupManifest& manifest);

// A manifest of this format's version; the error names the fault (with its line and column for
// a JSON fault), or says that the format is not ours or is newer.
[[nodiscard]] std::expected<BackupManifest, std::string> parse_backup_manifest(std::string_view text);

}  // namespace parlivo::core
