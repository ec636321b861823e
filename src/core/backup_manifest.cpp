/*
 * Writes and reads the backup manifest as JSON. render_backup_manifest lays out the format name
 * and version, creation time, data folder and client count, then one line per file with its path,
 * size and SHA-256 sum. parse_backup_manifest reads the same six keys through json::Reader and
 * checks each value as it comes. It accepts only the format name, a version from 1 to
 * backup_format_version, non-negative counts and sizes, unique paths and 64-digit lower-case hex
 * sums. Any fault becomes one message that points into the text.
 */
#include "core/backup_manifest.hpp"

#include <array>
#include <unordered_set>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace parlivo::core {
namespace {

constexpr std::array<std::string_view, 6> manifest_keys{"format", "version", "createdAt", "dataFolder", "clientCount", "files"};
constexpr std::array<std::string_view, 3> file_keys{"path", "size", "sha256"};
// One bit per key, all set: six keys give 0b111111, which is 63, and three file keys give 7.
constexpr std::uint32_t all_manifest_keys = (1U << manifest_keys.size()) - 1;
constexpr std::uint32_t all_file_keys = (1U << file_keys.size()) - 1;

bool is_sha256_hex(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

BackupFile read_file(json::Reader& reader, std::unordered_set<std::string>& paths) {
    BackupFile file;
    // The switch treats the index as the key's position in file_keys: 0 is "path", 1 is "size",
    // and anything else is "sha256".
    reader.read_object(file_keys, all_file_keys, [&](std::size_t index) {
        static_cast<void>(reader.peek_value());
        const std::size_t at = reader.offset();
        switch (index) {
        case 0:
            file.path = reader.read_string();
            // The set is shared by every entry of one manifest, so a duplicate anywhere in "files"
            // fails at its second occurrence.
            if (!paths.insert(file.path).second) reader.fail_at(at, "file `" + file.path + "` listed twice");
            break;
        case 1:
            file.size = reader.read_integer();
            if (file.size < 0) reader.fail_at(at, "negative size");
            break;
        default:
            file.sha256 = reader.read_string();
            if (!is_sha256_hex(file.sha256)) reader.fail_at(at, "a SHA-256 sum must be 64 lower-case hexadecimal digits");
            break;
        }
    });
    return file;
}

}  // namespace

std::string render_backup_manifest(const BackupManifest& manifest) {
    std::string out = "{\n  \"format\": ";
    json::append_string(out, backup_format_name);
    out += ",\n  \"version\": " + std::to_string(backup_format_version);
    out += ",\n  \"createdAt\": ";
    json::append_string(out, manifest.createdAt);
    out += ",\n  \"dataFolder\": ";
    json::append_string(out, manifest.dataFolder);
    out += ",\n  \"clientCount\": " + std::to_string(manifest.clientCount);
    out += ",\n  \"files\": [";
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        const BackupFile& file = manifest.files[i];
        out += i == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ";
        json::append_string(out, file.path);
        out += ", \"size\": " + std::to_string(file.size) + ", \"sha256\": ";
        json::append_string(out, file.sha256);
        out += '}';
    }
    // An empty list renders as "[]" on the key's line; otherwise the closing bracket gets its own
    // indented line.
    out += manifest.files.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::expected<BackupManifest, std::string> parse_backup_manifest(std::string_view text) {
    json::Reader reader(text);
    BackupManifest manifest;
    std::unordered_set<std::string> paths;
    try {
        reader.read_object(manifest_keys, all_manifest_keys, [&](std::size_t index) {
            static_cast<void>(reader.peek_value());  // so that a fault points at the value, not at the space before it
            const std::size_t at = reader.offset();
            switch (index) {
            case 0:
                if (reader.read_string() != backup_format_name) reader.fail_at(at, "not a Parlivo Desktop backup manifest");
                break;
            case 1: {
                const std::int64_t version = reader.read_integer();
                // A version above backup_format_version is reported as coming from a newer app,
                // while zero or below is reported as unknown.
                if (version > backup_format_version) {
                    reader.fail_at(at, "made by a newer version of Parlivo Desktop (format " + std::to_string(version) + ")");
                }
                if (version < 1) reader.fail_at(at, "unknown format version " + std::to_string(version));
                break;
            }
            case 2: manifest.createdAt = reader.read_string(); break;
            case 3: manifest.dataFolder = reader.read_string(); break;
            case 4:
                manifest.clientCount = reader.read_integer();
                if (manifest.clientCount < 0) reader.fail_at(at, "negative client count");
                break;
            default: reader.read_array([&] { manifest.files.push_back(read_file(reader, paths)); }); break;
            }
        });
        // Text after the closing brace is a fault too, so a manifest must be exactly one object.
        reader.expect_end();
    } catch (const json::ReadError& error) {
        // Failures raised by the reader arrive as json::ReadError, and json::describe turns them
        // into one message about the text.
        return std::unexpected(json::describe(text, error));
    }
    return manifest;
}

}  // namespace parlivo::core
