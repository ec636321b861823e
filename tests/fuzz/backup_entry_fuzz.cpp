// The rules for a backup's entries: whatever the name and type, an entry that is accepted lands
// inside the data folder, at one of the places a backup fills, under names the app itself makes.
// The first byte picks the entry's type, the rest is its name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/backup_entry.hpp"
#include "fuzz_check.hpp"

using parlivo::fuzz::require;

namespace {

bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using parlivo::core::ArchiveEntryType;
    using parlivo::core::BackupEntry;
    const auto type = static_cast<ArchiveEntryType>(data[0] % 5);
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto entry = parlivo::core::classify_backup_entry(name, type);
    if (!entry) {
        require(entry.error().starts_with("Refused to restore a backup entry that "), "a refusal says what it refuses");
        return 0;
    }
    require(type == ArchiveEntryType::file || type == ArchiveEntryType::folder, "only files and folders are accepted");
    switch (entry->role) {
    case BackupEntry::Role::manifest: require(name == "manifest.json", "the manifest is named so"); break;
    case BackupEntry::Role::state: require(name == "desktop-state.json", "the state is named so"); break;
    case BackupEntry::Role::media:
        require(type == ArchiveEntryType::file, "media are files");
        require(is_plain_component(entry->client) && is_plain_component(entry->file), "media lie one folder deep, by plain names");
        require(name == parlivo::core::backup_media_path(entry->client, entry->file), "the media path is the name itself");
        break;
    case BackupEntry::Role::folder:
        require(type == ArchiveEntryType::folder, "folders are folders");
        require(entry->client.empty() || is_plain_component(entry->client), "a client folder has a plain name");
        break;
    }
    return 0;
}
