/*
 * Tests back_up_workspace end to end on real folders from TemporaryAppFolders. make_workspace
 * writes a state and its media beside files a backup must skip; the test backs it up to a tar,
 * then reads that tar back with read_tar and parse_backup_manifest, or restores it with
 * restore_workspace in replace or merge mode into the same or a second set of folders. Expected
 * contents come from the disk through files_of and workspace_files, not from a fixed list, so the
 * archive, the manifest and the restored folder are each compared with what was really there.
 * Failure cases use SmallFileSystem for a read-only or full destination, and a stop token
 * requested before the call for cancellation, and each requires that no archive file is left
 * behind.
 */
#include "core/transfer/workspace_backup.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive_fixture.hpp"
#include "core/backup_manifest.hpp"
#include "core/transfer/sha256.hpp"
#include "core/transfer/workspace_restore.hpp"
#include "small_file_system.hpp"
#include "workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace parlivo::test;
using parlivo::core::DesktopAppState;
using parlivo::transfer::back_up_workspace;
using parlivo::transfer::RestoreMode;
using parlivo::transfer::restore_workspace;

// Client ids used both as patient ids in the state and as folder names under patients/; add_media
// writes each client's media into the folder of that name.
constexpr std::string_view ana = "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c";
constexpr std::string_view ben = "0b7d9c1e-2f3a-4b5c-8d6e-7f8091a2b3c4";

// A workspace of two clients, Ana with two saved levels and Ben with none, beside everything a
// backup must leave behind: the device identifier, the lock file, the web view's data, a kept
// copy of an unreadable state and the temporary file of an unfinished write.
DesktopAppState make_workspace(const TemporaryAppFolders& folders) {
    // ben is listed first and ana second, so patients[1] below is ana's record, not ben's.
    DesktopAppState state;
    state.patients = {client(std::string(ben), "2026-03-01T00:00:00.000Z"), client(std::string(ana))};
    state.patients[1].age = "7";
    // Both saved levels belong to ana, and each add_media call writes its file before the record
    // stores its path, so the state's paths point at real files; level 3's video is 3000 bytes
    // rather than a short word.
    state.progress = {
        saved_level(std::string(ana), 12, add_media(folders, ana, "level-12-composite-1760000000.webm", "video twelve"),
                    add_media(folders, ana, "level-12-composite-poster-1760000001.png", "poster twelve")),
        saved_level(std::string(ana), 3, add_media(folders, ana, "level-3-composite-1760000100.webm", std::string(3000, 'v')),
                    add_media(folders, ana, "level-3-composite-poster-1760000101.png", "poster three")),
    };
    state.activePatientId = std::string(ana);
    // The state is saved through save_app_state before the extra files are written, so
    // desktop-state.json on disk is the one a backup must carry.
    store(folders, state);
    // ben has a folder but no media, so the backup counts two clients but only ana's four media
    // files.
    fs::create_directories(folders.patients() / ben);
    // This and the next four files lie outside what workspace_files keeps, so every test comparing
    // against it also checks that they were left out of the backup.
    write_file(folders.data() / "device-uuid.txt", "11111111-2222-4333-8444-555555555555");
    write_file(folders.data() / ".lock", "");
    write_file(folders.data() / ".webview" / "localstorage" / "x.sqlite", "site data");
    write_file(folders.data() / "desktop-state.json.unreadable-1", "{");
    write_file(folders.patients() / ana / ".level-1-composite-1.webm.0123456789ab.partial", "unfinished");
    return state;
}

// The files a backup carries: the state and the media, by their path in the data folder.
std::map<std::string, std::string> workspace_files(const fs::path& data_dir) {
    // files_of gives every regular, non-link file under the data folder with its bytes, keyed by
    // its path relative to that folder.
    auto files = files_of(data_dir);
    // A file is dropped unless it is desktop-state.json or lies under patients/ with a name not
    // starting with a dot. For example device-uuid.txt is dropped (not under patients/),
    // patients/<ana>/.level-1-composite-1.webm.0123456789ab.partial is dropped (dot name), and
    // patients/<ana>/level-3-composite-1760000100.webm is kept.
    std::erase_if(files, [](const auto& file) {
        const std::string& path = file.first;
        return path != "desktop-state.json" && (!path.starts_with("patients/") || fs::path(path).filename().string().starts_with("."));
    });
    return files;
}

// One-shot digest of a byte string, used to check each manifest sum against the bytes on disk.
std::string sha256_of(std::string_view bytes) {
    parlivo::transfer::Sha256 sum;
    sum.update(bytes);
    return sum.hex_digest();
}

TEST(WorkspaceBackup, HoldsTheStateAndEveryMediaFileWithAManifestOfTheirSums) {
    const TemporaryAppFolders folders;
    const DesktopAppState state = make_workspace(folders);
    const fs::path archive = folders.root() / "backup.tar";

    // No progress callback and a default stop token, so the backup runs to the end.
    const auto summary = back_up_workspace(folders, archive, {}, {});
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->clientCount, 2);
    // fileCount is 4 while the archive holds six entries: it counts only the media files, not
    // desktop-state.json or manifest.json.
    EXPECT_EQ(summary->fileCount, 4U);

    const auto entries = read_tar(archive);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    const std::string folder = "patients/" + std::string(ana) + "/";
    // The state comes first, the media in byte order of their names and the manifest last;
    // level-12 sorts before level-3 because '1' < '3'. Having the manifest last is what lets
    // entries.back() below be parsed as the manifest.
    EXPECT_EQ(names, (std::vector<std::string>{"desktop-state.json", folder + "level-12-composite-1760000000.webm",
                                               folder + "level-12-composite-poster-1760000001.png",
                                               folder + "level-3-composite-1760000100.webm",
                                               folder + "level-3-composite-poster-1760000101.png", "manifest.json"}));

    const auto manifest = parlivo::core::parse_backup_manifest(entries.back().content);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->clientCount, 2);
    EXPECT_EQ(manifest->dataFolder, folders.data().string());
    const auto files = workspace_files(folders.data());
    // The manifest lists the state and the four media (five entries), the same set as
    // workspace_files, so none of the skipped files may appear in it.
    ASSERT_EQ(manifest->files.size(), files.size());
    for (const auto& listed : manifest->files) {
        ASSERT_TRUE(files.contains(listed.path)) << listed.path;
        EXPECT_EQ(listed.sha256, sha256_of(files.at(listed.path))) << listed.path;
        EXPECT_EQ(static_cast<std::size_t>(listed.size), files.at(listed.path).size()) << listed.path;
    }
    // Masking with perms::all drops set-id and sticky bits, leaving the archive readable and
    // writable by its owner only.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WorkspaceBackup, RestoredIntoAnEmptyDataFolderGivesBackEveryByte) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    const auto before = workspace_files(folders.data());
    const fs::path archive = folders.root() / "backup.tar";
    ASSERT_TRUE(back_up_workspace(folders, archive, {}, {}));

    // The whole data folder goes, device identifier, lock and web view data included, so whatever
    // appears after the restore comes from the archive alone.
    fs::remove_all(folders.data());
    const auto restored = restore_workspace(folders, archive, RestoreMode::replace, {}, {});
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->clientCount, 2);
    EXPECT_EQ(restored->filesRestored, 4U);
    // Byte for byte, and nothing else: the device identifier stays with the computer.
    EXPECT_EQ(files_of(folders.data()), before);
}

// The backup is restored into a second set of folders, whose patients folder has a different path
// from the first.
TEST(WorkspaceBackup, RestoredOnAnotherComputerNamesItsMediaByThatComputersDataFolder) {
    const TemporaryAppFolders source;
    const DesktopAppState state = make_workspace(source);
    const fs::path archive = source.root() / "backup.tar";
    ASSERT_TRUE(back_up_workspace(source, archive, {}, {}));

    const TemporaryAppFolders target;
    ASSERT_TRUE(restore_workspace(target, archive, RestoreMode::replace, {}, {}));
    const auto loaded = parlivo::core::read_app_state(target);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->progress.size(), 2U);
    for (const auto& record : loaded->progress) {
        // Each saved video and poster path must now start with the target's patients folder and
        // name an existing file there, not a path under the source folders.
        for (const auto& path : {*record.compositePath, *record.compositePosterPath}) {
            EXPECT_TRUE(path.starts_with(target.patients().string() + "/")) << path;
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
    }
    // progress[0] is level 12, so the order of saved levels in the state survives the restore.
    EXPECT_EQ(read_file(*loaded->progress[0].compositePath), "video twelve");
}

TEST(WorkspaceBackup, ReplaceLeavesOnlyTheBackupsClientsAndMedia) {
    const TemporaryAppFolders source;
    make_workspace(source);
    const fs::path archive = source.root() / "backup.tar";
    ASSERT_TRUE(back_up_workspace(source, archive, {}, {}));

    const TemporaryAppFolders target;
    // The target holds a client and media of its own, and its own device identifier, none of which
    // is in the backup.
    DesktopAppState own;
    own.patients = {client("c0ffee00-0000-4000-8000-000000000001")};
    own.progress = {saved_level("c0ffee00-0000-4000-8000-000000000001", 7,
                                add_media(target, "c0ffee00-0000-4000-8000-000000000001", "level-7-composite-5.webm", "own video"),
                                add_media(target, "c0ffee00-0000-4000-8000-000000000001", "level-7-composite-poster-5.png", "own poster"))};
    store(target, own);
    write_file(target.data() / "device-uuid.txt", "own device");

    ASSERT_TRUE(restore_workspace(target, archive, RestoreMode::replace, {}, {}));
    // desktop-state.json is removed from both maps because the restored state names its media
    // under the target's folder, as the test above checks, so its bytes differ from the source's;
    // the media must match byte for byte.
    auto expected = workspace_files(source.data());
    expected.erase("desktop-state.json");
    auto actual = workspace_files(target.data());
    actual.erase("desktop-state.json");
    EXPECT_EQ(actual, expected);
    // Replace removes the target's own client folder entirely, not only the files the backup also
    // holds.
    EXPECT_FALSE(fs::exists(target.patients() / "c0ffee00-0000-4000-8000-000000000001"));
    // The device identifier lies outside the workspace, so replace keeps the target's own one.
    EXPECT_EQ(read_file(target.data() / "device-uuid.txt"), "own device");
    const auto loaded = parlivo::core::read_app_state(target);
    ASSERT_TRUE(loaded);
    // Two clients, the backup's ana and ben; the target's own client is not kept.
    EXPECT_EQ(loaded->patients.size(), 2U);
}

// Two computers that share one client: each has practised one level the other has not, and
// level 12 on both, later on the second; the second computer has the later edit of the client.
TEST(WorkspaceBackup, MergeKeepsBothWorkspacesAndTheLaterRecordOfWhatIsInBoth) {
    const TemporaryAppFolders first;
    DesktopAppState first_state;
    // On the first computer ana has the earlier update time, and ben exists only here.
    first_state.patients = {client(std::string(ana), "2026-01-01T00:00:00.000Z", "2026-01-05T00:00:00.000Z"),
                            client(std::string(ben), "2025-12-01T00:00:00.000Z")};
    first_state.progress = {
        saved_level(std::string(ana), 12, add_media(first, ana, "level-12-composite-100.webm", "first twelve"),
                    add_media(first, ana, "level-12-composite-poster-100.png", "first poster twelve"), "2026-02-01T00:00:00.000Z"),
        saved_level(std::string(ana), 3, add_media(first, ana, "level-3-composite-200.webm", "first three"),
                    add_media(first, ana, "level-3-composite-poster-200.png", "first poster three"), "2026-02-02T00:00:00.000Z"),
    };
    store(first, first_state);
    const fs::path archive = first.root() / "backup.tar";
    ASSERT_TRUE(back_up_workspace(first, archive, {}, {}));

    const TemporaryAppFolders second;
    // The second computer's ana has a later update time and a changed name, so the merge must keep
    // this record's name.
    auto second_ana = client(std::string(ana), "2026-01-01T00:00:00.000Z", "2026-03-01T00:00:00.000Z");
    second_ana.name = "Ana (renamed)";
    DesktopAppState second_state;
    second_state.patients = {client("c0ffee00-0000-4000-8000-000000000001", "2026-02-15T00:00:00.000Z"), second_ana};
    second_state.progress = {
        saved_level(std::string(ana), 12, add_media(second, ana, "level-12-composite-300.webm", "second twelve"),
                    add_media(second, ana, "level-12-composite-poster-300.png", "second poster twelve"), "2026-03-01T00:00:00.000Z"),
        saved_level(std::string(ana), 5, add_media(second, ana, "level-5-composite-400.webm", "second five"),
                    add_media(second, ana, "level-5-composite-poster-400.png", "second poster five"), "2026-03-02T00:00:00.000Z"),
    };
    // A setting changed only on the second computer; the merged state must still have it false.
    second_state.settings.shareAnonymousUsageData = false;
    store(second, second_state);

    const auto merged = restore_workspace(second, archive, RestoreMode::merge, {}, {});
    ASSERT_TRUE(merged) << merged.error().message;
    const auto loaded = parlivo::core::read_app_state(second);
    ASSERT_TRUE(loaded);

    std::vector<std::string> names;
    for (const auto& patient : loaded->patients) names.push_back(patient.name);
    // The second computer's clients keep their order and come first, and ben, found only in the
    // backup, comes after them.
    EXPECT_EQ(names, (std::vector<std::string>{"Client c0ffee00-0000-4000-8000-000000000001", "Ana (renamed)",
                                               "Client " + std::string(ben)}));
    std::map<std::int64_t, std::string> video_of_level;
    // Maps each level to its video's bytes: 3 comes only from the first computer, 5 only from the
    // second, and 12 from the second because its lastPracticedAt is the later one.
    for (const auto& record : loaded->progress) video_of_level[record.levelId] = read_file(*record.compositePath);
    EXPECT_EQ(video_of_level, (std::map<std::int64_t, std::string>{{3, "first three"}, {5, "second five"}, {12, "second twelve"}}));
    EXPECT_FALSE(loaded->settings.shareAnonymousUsageData);
    // Nothing of either computer is lost: the earlier level 12 of the first is kept beside the later one.
    EXPECT_EQ(read_file(second.patients() / ana / "level-12-composite-100.webm"), "first twelve");
    EXPECT_EQ(read_file(second.patients() / ana / "level-12-composite-300.webm"), "second twelve");
}

TEST(WorkspaceBackup, AMediaFileWhoseNameHoldsOtherBytesHereComesBackUnderANumberedName) {
    const TemporaryAppFolders first;
    DesktopAppState state;
    state.patients = {client(std::string(ana))};
    state.progress = {saved_level(std::string(ana), 12, add_media(first, ana, "level-12-composite-100.webm", "from the backup"),
                                  add_media(first, ana, "level-12-composite-poster-100.png", "same poster"))};
    store(first, state);
    const fs::path archive = first.root() / "backup.tar";
    ASSERT_TRUE(back_up_workspace(first, archive, {}, {}));

    const TemporaryAppFolders second;
    // The second computer already holds files of the same names: the video with other bytes, the
    // poster with the same bytes.
    add_media(second, ana, "level-12-composite-100.webm", "made here");
    add_media(second, ana, "level-12-composite-poster-100.png", "same poster");
    ASSERT_TRUE(restore_workspace(second, archive, RestoreMode::merge, {}, {}));

    const auto loaded = parlivo::core::read_app_state(second);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->progress.size(), 1U);
    // The incoming video gets "-2" before its extension, level-12-composite-100.webm becoming
    // level-12-composite-100-2.webm, and the record points at that file.
    EXPECT_EQ(*loaded->progress[0].compositePath, (second.patients() / ana / "level-12-composite-100-2.webm").string());
    EXPECT_EQ(read_file(*loaded->progress[0].compositePath), "from the backup");
    EXPECT_EQ(read_file(second.patients() / ana / "level-12-composite-100.webm"), "made here");
    // The poster here is the same file: it is used as it is rather than copied again.
    EXPECT_EQ(*loaded->progress[0].compositePosterPath, (second.patients() / ana / "level-12-composite-poster-100.png").string());
    // Three files: the local video, the shared poster and the numbered video from the backup.
    EXPECT_EQ(entries(second.patients() / ana).size(), 3U);
}

TEST(WorkspaceBackup, ToAPlaceThatCannotBeWrittenFailsWithItsCauseAndLeavesNoFile) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    add_media(folders, ana, "level-4-composite-1760000200.webm", std::string(256 * 1024, 'v'));  // more than the full disk takes
    struct Case {
        std::string_view name;
        SmallFileSystem::Kind kind;
        std::string_view message;
    };
    // Each case mounts a fresh tmpfs under its own name beneath the root, and each expected
    // message ends with the system's error text in brackets.
    for (const Case& c : {Case{"read_only", SmallFileSystem::Kind::read_only,
                               "Could not write the backup: that place cannot be written to (Read-only file system)"},
                          Case{"full", SmallFileSystem::Kind::nearly_full,
                               "Could not write the backup: there is not enough free space there (No space left on device)"}}) {
        SCOPED_TRACE(c.name);
        const fs::path place = folders.root() / c.name;
        // The file system is unmounted when it is destroyed at the end of each pass of the loop,
        // before the next case mounts its own.
        const SmallFileSystem file_system(place, c.kind);
        // GTEST_SKIP returns from the whole test, so if the first mount fails the second case is
        // not tried either.
        if (!file_system.failure().empty()) GTEST_SKIP() << file_system.failure();
        const auto result = back_up_workspace(folders, place / "backup.tar", {}, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
        // Nothing at all is left at the destination, neither the archive nor a partly written or
        // temporary file.
        EXPECT_TRUE(entries(place).empty());
    }
}

TEST(WorkspaceBackup, CancelledLeavesNoFile) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    std::stop_source stop;
    // The stop is requested before the call, so back_up_workspace must see it at once and return a
    // cancellation.
    stop.request_stop();
    const auto result = back_up_workspace(folders, folders.root() / "backup.tar", {}, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().cancelled);
    // The root still holds only the two folders TemporaryAppFolders makes, so no archive or
    // temporary file was written next to them.
    EXPECT_EQ(entries(folders.root()), (std::vector<std::string>{"data", "resources"}));
}

TEST(WorkspaceBackup, RefusesAStateFileThatDoesNotLoad) {
    const TemporaryAppFolders folders;
    // The state has patients but no progress. The parse error reports column 16 because the
    // closing brace is the 16th character: the opening brace, the quoted key of 10 characters, the
    // colon, a space and the two brackets take the first 15.
    write_file(folders.data() / "desktop-state.json", "{\"patients\": []}");
    const auto result = back_up_workspace(folders, folders.root() / "backup.tar", {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Could not back up the workspace: Could not parse app state: missing key `progress` at line 1 column 16");
    // A state that does not load stops the backup before any archive file is created.
    EXPECT_FALSE(fs::exists(folders.root() / "backup.tar"));
}

TEST(WorkspaceBackup, ReportsProgressUpToEveryByte) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    ASSERT_TRUE(back_up_workspace(folders, folders.root() / "backup.tar",
                                  [&](std::uint64_t done, std::uint64_t total) { steps.emplace_back(done, total); }, {}));
    // At least three reports: the start, at least one in between and the end.
    ASSERT_GE(steps.size(), 3U);
    std::uint64_t total = 0;
    // The expected total is the sum of the carried files' sizes, the state and the media, so
    // manifest.json and tar headers are not counted in the progress.
    for (const auto& [path, bytes] : workspace_files(folders.data())) total += bytes.size();
    EXPECT_EQ(steps.front(), std::make_pair(std::uint64_t{0}, total));
    EXPECT_EQ(steps.back(), std::make_pair(total, total));
    // With total the same in every pair, sorted pairs mean the done count never goes down.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

}  // namespace
