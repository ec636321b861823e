/*
 * Tests classify_backup_entry, which takes an archive entry's name and type and returns either a
 * BackupEntry with a role, a client and a file, or the text of why a restore refuses the entry.
 * The table covers each accepted shape and each kind of refusal.
 */
#include "core/backup_entry.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace {

using parlivo::core::ArchiveEntryType;
using parlivo::core::BackupEntry;
using parlivo::core::classify_backup_entry;

// outcome joins role, client and file with single spaces, so empty fields leave double spaces, as
// in "manifest  ".
struct EntryCase {
    std::string_view name;
    std::string_view entry;
    ArchiveEntryType type;
    std::string_view outcome;  // "role client file", or the refusal
};

// Indexes the names by the role's integer value, so this list must follow the order of the enum's
// values.
std::string describe(const BackupEntry& entry) {
    static constexpr std::string_view roles[] = {"manifest", "state", "media", "folder"};
    return std::string(roles[static_cast<int>(entry.role)]) + " " + entry.client + " " + entry.file;
}

class BackupEntryRules : public testing::TestWithParam<EntryCase> {};

TEST_P(BackupEntryRules, AcceptOnlyWhatABackupHolds) {
    const EntryCase& c = GetParam();
    const auto classified = classify_backup_entry(c.entry, c.type);
    // Whichever way the entry is classified, the one text is compared, so a case names either the
    // accepted description or the refusal.
    EXPECT_EQ(classified ? describe(*classified) : classified.error(), c.outcome);
}

constexpr ArchiveEntryType file = ArchiveEntryType::file;
constexpr ArchiveEntryType folder = ArchiveEntryType::folder;

INSTANTIATE_TEST_SUITE_P(
    Entries, BackupEntryRules,
    testing::Values(
        EntryCase{"manifest", "manifest.json", file, "manifest  "},
        EntryCase{"state", "desktop-state.json", file, "state  "},
        EntryCase{"media", "patients/p1/level-1-composite-5.webm", file, "media p1 level-1-composite-5.webm"},
        EntryCase{"media_root_folder", "patients/", folder, "folder  "},
        EntryCase{"client_folder", "patients/p1/", folder, "folder p1 "},
        EntryCase{"parent_step", "../x", file, "Refused to restore a backup entry that leads out of the data folder: ../x"},
        EntryCase{"parent_step_in_a_folder", "patients/..", folder,
                  "Refused to restore a backup entry that leads out of the data folder: patients/.."},
        EntryCase{"absolute", "/etc/passwd", file, "Refused to restore a backup entry that is an absolute path: /etc/passwd"},
        EntryCase{"symbolic_link", "patients/p1/a.webm", ArchiveEntryType::symbolic_link,
                  "Refused to restore a backup entry that is a link: patients/p1/a.webm"},
        EntryCase{"hard_link", "desktop-state.json", ArchiveEntryType::hard_link,
                  "Refused to restore a backup entry that is a link: desktop-state.json"},
        EntryCase{"device", "patients/p1/a", ArchiveEntryType::other, "Refused to restore a backup entry that is not a plain file: patients/p1/a"},
        EntryCase{"device_identifier", "device-uuid.txt", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: device-uuid.txt"},
        EntryCase{"lock_file", ".lock", file, "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: .lock"},
        EntryCase{"hidden_media", "patients/p1/.a.partial", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: patients/p1/.a.partial"},
        EntryCase{"dot_prefix", "./desktop-state.json", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: ./desktop-state.json"},
        EntryCase{"deeper_media", "patients/p1/sub/a.webm", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: patients/p1/sub/a.webm"},
        EntryCase{"empty_component", "patients//a.webm", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: patients//a.webm"},
        EntryCase{"media_with_a_trailing_slash", "patients/p1/a.webm/", file,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: patients/p1/a.webm/"},
        EntryCase{"state_as_a_folder", "desktop-state.json/", folder,
                  "Refused to restore a backup entry that is no part of a Parlivo Desktop backup: desktop-state.json/"},
        EntryCase{"no_name", "", file, "Refused to restore a backup entry that has no name: "}),
    parlivo::test::case_name<EntryCase>);

}  // namespace
