/*
 * Tests that restore_workspace and read_backup_overview refuse damaged or foreign archives with a
 * fixed message and leave the workspace exactly as it was. sound_backup builds a valid three-entry
 * archive (the state, one video and a manifest with their true sums), and with or with_added
 * spoils it by replacing or inserting one entry at an index. write_tar writes the entries to disk,
 * and the parameterised RefusedRestore test runs each case in both restore modes against a
 * workspace made by make_workspace, comparing files_of before and after.
 */
#include "core/transfer/workspace_restore.hpp"

#include <gtest/gtest.h>

#include "archive_fixture.hpp"
#include "core/backup_manifest.hpp"
#include "core/state_codec.hpp"
#include "core/transfer/sha256.hpp"
#include "workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace parlivo::test;
using parlivo::core::DesktopAppState;
using parlivo::transfer::read_backup_overview;
using parlivo::transfer::RestoreMode;
using parlivo::transfer::restore_workspace;

constexpr std::string_view client_id = "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c";
const std::string video_entry = "patients/" + std::string(client_id) + "/level-1-composite-1.webm";

std::string sha256_of(std::string_view bytes) {
    parlivo::transfer::Sha256 sum;
    sum.update(bytes);
    return sum.hex_digest();
}

// Renders a state of one client with no saved levels in the file layout; every call gives the same
// text, so the sum in manifest_of matches the entry in sound_backup.
std::string state_text() {
    DesktopAppState state;
    state.patients = {client(std::string(client_id))};
    return parlivo::core::render_app_state(state, parlivo::core::StateLayout::file);
}

// A manifest that lists `files` (path and bytes) with their true sums.
std::string manifest_of(const std::vector<std::pair<std::string, std::string>>& files) {
    // The data folder named here differs from the test's own, and the client count is 1;
    // read_backup_overview reports the created time and count from these fields.
    parlivo::core::BackupManifest manifest{"2026-12-13T09:00:00Z", "/elsewhere/app.parlivo.desktop", 1, {}};
    for (const auto& [path, bytes] : files) {
        manifest.files.push_back({path, static_cast<std::int64_t>(bytes.size()), sha256_of(bytes)});
    }
    return parlivo::core::render_backup_manifest(manifest);
}

// A sound backup of one client with one video: the entries a test then spoils.
std::vector<TarEntry> sound_backup() {
    // Index 0 is the state, 1 the video and 2 the manifest; the cases below replace or insert
    // entries at these indices.
    return {{"desktop-state.json", state_text()},
            {video_entry, "the video"},
            {"manifest.json", manifest_of({{"desktop-state.json", state_text()}, {video_entry, "the video"}})}};
}

// A workspace that a refused restore must leave exactly as it was.
void make_workspace(const TemporaryAppFolders& folders) {
    // One client with one media file and no other files, so the data folder's top level is exactly
    // desktop-state.json and patients.
    DesktopAppState state;
    state.patients = {client("c0ffee00-0000-4000-8000-000000000001")};
    store(folders, state);
    add_media(folders, "c0ffee00-0000-4000-8000-000000000001", "level-2-composite-9.webm", "kept");
}

struct RefusalCase {
    std::string_view name;
    std::vector<TarEntry> entries;
    std::string message;
};

// Takes the entries by value, so each case spoils its own fresh copy of sound_backup.
std::vector<TarEntry> with(std::vector<TarEntry> entries, std::size_t index, TarEntry replacement) {
    entries[index] = std::move(replacement);
    return entries;
}

// Inserts before the given index: 0 puts the entry ahead of the state, 2 ahead of the manifest.
std::vector<TarEntry> with_added(std::vector<TarEntry> entries, std::size_t index, TarEntry added) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(added));
    return entries;
}

std::vector<RefusalCase> refusal_cases() {
    const std::string prefix = "Refused to restore a backup entry that ";
    // "the vidEo" has the same size as "the video" but other bytes, and "the video!" is one byte
    // longer; both get the checksum message, so a size mismatch is reported as a checksum
    // mismatch.
    return {
        {"a_file_that_does_not_match_its_sum", with(sound_backup(), 1, {video_entry, "the vidEo"}),
         "The backup is damaged: " + video_entry + " does not match its checksum"},
        {"a_file_of_another_size", with(sound_backup(), 1, {video_entry, "the video!"}),
         "The backup is damaged: " + video_entry + " does not match its checksum"},
        {"a_listed_file_missing", {sound_backup()[0], sound_backup()[2]}, "The backup is damaged: " + video_entry + " is missing"},
        {"a_file_not_listed", with_added(sound_backup(), 2, {"patients/" + std::string(client_id) + "/extra.png", "x"}),
         "The backup is damaged: patients/" + std::string(client_id) + "/extra.png is not in its manifest"},
        {"a_file_twice", with_added(sound_backup(), 2, {video_entry, "the video"}),
         "The backup is damaged: " + video_entry + " appears twice"},
        {"no_manifest", {sound_backup()[0], sound_backup()[1]}, "This file is not a Parlivo Desktop backup: it has no manifest"},
        {"a_manifest_of_another_format", with(sound_backup(), 2, {"manifest.json", "{\"format\": \"zip\"}"}),
         "This file is not a Parlivo Desktop backup: its manifest cannot be read: not a Parlivo Desktop backup manifest at line 1 column 12"},
        {"a_newer_format",
         with(sound_backup(), 2, {"manifest.json", "{\"format\": \"parlivo-desktop-backup\", \"version\": 2}"}),
         "This file is not a Parlivo Desktop backup: its manifest cannot be read: made by a newer version of Parlivo Desktop "
         "(format 2) at line 1 column 49"},
        {"a_parent_folder_step", with_added(sound_backup(), 0, {"../outside.txt", "x"}), prefix + "leads out of the data folder: ../outside.txt"},
        {"a_parent_folder_step_inside", with_added(sound_backup(), 0, {"patients/a/../../../outside.txt", "x"}),
         prefix + "leads out of the data folder: patients/a/../../../outside.txt"},
        {"an_absolute_path", with_added(sound_backup(), 0, {"/tmp/outside.txt", "x"}), prefix + "is an absolute path: /tmp/outside.txt"},
        {"a_symbolic_link",
         with_added(sound_backup(), 0, {"patients/" + std::string(client_id) + "/level-1-composite-2.webm", "/etc/passwd",
                                        TarEntry::Type::symbolic_link}),
         prefix + "is a link: patients/" + std::string(client_id) + "/level-1-composite-2.webm"},
        {"a_hard_link",
         with_added(sound_backup(), 2, {"patients/" + std::string(client_id) + "/copy.webm", video_entry, TarEntry::Type::hard_link}),
         prefix + "is a link: patients/" + std::string(client_id) + "/copy.webm"},
        {"a_file_outside_the_layout", with_added(sound_backup(), 0, {"device-uuid.txt", "x"}),
         prefix + "is no part of a Parlivo Desktop backup: device-uuid.txt"},
        {"a_hidden_media_file", with_added(sound_backup(), 0, {"patients/a/.hidden", "x"}),
         prefix + "is no part of a Parlivo Desktop backup: patients/a/.hidden"},
        {"a_state_that_does_not_load",
         {{"desktop-state.json", "{}"}, {"manifest.json", manifest_of({{"desktop-state.json", "{}"}})}},
         "The backup is damaged: its client list cannot be read: missing key `patients` at line 1 column 2"},
    };
}

class RefusedRestore : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRestore, SaysWhyAndLeavesTheWorkspaceAsItWas) {
    const RefusalCase& c = GetParam();
    const TemporaryAppFolders folders;
    make_workspace(folders);
    const auto before = files_of(folders.data());
    const fs::path archive = folders.root() / "backup.tar";
    write_tar(archive, c.entries);

    // Both modes run against the same archive and the same untouched workspace, since the first
    // refusal must leave nothing changed for the second.
    for (const RestoreMode mode : {RestoreMode::replace, RestoreMode::merge}) {
        const auto result = restore_workspace(folders, archive, mode, {}, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(files_of(folders.data()), before);
        // No stray file or folder at the data folder's top level, such as a temporary folder left
        // by an unfinished restore.
        EXPECT_EQ(entries(folders.data()), (std::vector<std::string>{"desktop-state.json", "patients"}));
    }
    // ../outside.txt resolved from the data folder would land in the root, next to it; the file
    // must not exist there.
    EXPECT_FALSE(fs::exists(folders.root() / "outside.txt"));
}

// case_name names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Backups, RefusedRestore, testing::ValuesIn(refusal_cases()), case_name<RefusalCase>);

TEST(BackupOverview, TellsWhatTheManifestSaysAndRefusesWhatARestoreWould) {
    const TemporaryAppFolders folders;
    const fs::path archive = folders.root() / "backup.tar";
    write_tar(archive, sound_backup());
    const auto overview = read_backup_overview(archive);
    ASSERT_TRUE(overview) << overview.error().message;
    EXPECT_EQ(overview->createdAt, "2026-12-13T09:00:00Z");
    EXPECT_EQ(overview->clientCount, 1);
    // fileCount 1 counts only the video, not the state.
    EXPECT_EQ(overview->fileCount, 1U);
    // bytes is the sum of the listed sizes: the state text plus 9, the length of "the video".
    EXPECT_EQ(overview->bytes, state_text().size() + 9);

    // The overview applies the same path checks as a restore, so an entry leading out of the data
    // folder is refused here too.
    write_tar(archive, with_added(sound_backup(), 0, {"../outside.txt", "x"}));
    EXPECT_EQ(read_backup_overview(archive).error().message,
              "Refused to restore a backup entry that leads out of the data folder: ../outside.txt");
    write_file(archive, "not an archive at all, just some text that is long enough to look at");
    EXPECT_EQ(read_backup_overview(archive).error().message, "This file is not a Parlivo Desktop backup: it is not a tar archive");
    EXPECT_EQ(read_backup_overview(folders.root() / "missing.tar").error().message,
              "Could not read the backup: No such file or directory");
}

TEST(RestoredWorkspace, MergeIntoAnUnreadableStateIsRefused) {
    const TemporaryAppFolders folders;
    // "{" cannot be parsed, so a merge, which must read the current state, is refused.
    write_file(folders.data() / "desktop-state.json", "{");
    const fs::path archive = folders.root() / "backup.tar";
    write_tar(archive, sound_backup());
    const auto result = restore_workspace(folders, archive, RestoreMode::merge, {}, {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Could not restore the backup: Could not parse app state: ")) << result.error().message;
    // The refusal comes before any media is written: the backup's client folder is never created.
    EXPECT_FALSE(fs::exists(folders.patients() / client_id));
}

}  // namespace
