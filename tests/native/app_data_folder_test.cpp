/*
 * Checks that the data folder stays private to its owner. A fixture sets the common umask 022,
 * under which new files would be readable by group and others unless the code sets their modes.
 * The commands are then run through the test harness, and every folder must be 0700 and every file
 * 0600. tidy_app_data_folder is also checked on what is already on disk: it takes away the bits of
 * group and others without touching a link's target, and it removes temporary files only when
 * their name has the temporary form and they are old enough.
 */
#include "core/app_data_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::mode_of;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// Every folder and file below `folder` whose mode is not the private one, as "path mode".
std::vector<std::string> not_private(const fs::path& folder) {
    std::vector<std::string> found;
    // Links are skipped because their own mode says nothing and one may point outside the folder;
    // modes are compared exactly, so a file at 0400 is reported too.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        const mode_t expected = entry.is_directory() ? 0700 : 0600;
        if (mode_of(entry.path()) != expected) found.push_back(entry.path().string() + " " + std::to_string(mode_of(entry.path())));
    }
    return found;
}

// The usual umask, under which files would otherwise be readable by everyone.
class UsualUmask : public testing::Test {
protected:
    // umask returns the mask that was in force, which is kept so that TearDown puts it back for
    // later tests.
    void SetUp() override { saved_ = ::umask(022); }
    void TearDown() override { ::umask(saved_); }

private:
    mode_t saved_ = 0;
};

using PrivateModes = UsualUmask;

TEST_F(PrivateModes, EveryFolderAndFileTheCommandsMakeIsPrivate) {
    TemporaryAppFolders folders;
    ASSERT_TRUE(call(folders, "save_app_state", R"({"state":{"patients":[],"progress":[]}})").ok);
    ASSERT_TRUE(call(folders, "get_or_create_device_uuid").ok);
    ASSERT_TRUE(call(folders, "ensure_patient_media_directory", R"({"patientId":"p1"})").ok);
    const auto saved = call(folders, "save_patient_video",
                            R"({"patientId":"p2","levelId":1,"kind":"composite","mimeType":"video/mp4","base64Data":"AAEC"})");
    ASSERT_TRUE(saved.ok) << saved.body;

    EXPECT_EQ(mode_of(folders.root() / "data"), 0700U) << "missing parents are made private too";
    EXPECT_EQ(not_private(folders.root() / "data"), std::vector<std::string>{});
}

using Tidying = UsualUmask;

// What earlier versions left readable to others loses those bits; links are not followed.
TEST_F(Tidying, MakesWhatIsThereAlreadyPrivateWithoutFollowingLinks) {
    TemporaryAppFolders folders;
    const fs::path data = folders.data();
    write_file(data / "desktop-state.json", "{}");
    write_file(data / "patients/p1/level-1-composite-1.webm", "video");
    write_file(data / ".webview/localstorage/db", "site data");
    write_file(folders.root() / "outside.txt", "not ours");
    fs::create_symlink(folders.root() / "outside.txt", data / "patients/p1/link.webm");
    // The file gets 0440 and the folder 0777, and the link's target must start readable by group
    // and others, so that following the link would show in its mode.
    fs::permissions(data / "patients/p1/level-1-composite-1.webm", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    const mode_t outside = mode_of(folders.root() / "outside.txt");
    ASSERT_EQ(outside & 044, 044U);

    parlivo::core::tidy_app_data_folder(data);

    EXPECT_EQ(mode_of(data), 0700U);
    // Only the bits of group and others go, so 0440 becomes 0400 rather than 0600.
    EXPECT_EQ(mode_of(data / "patients/p1/level-1-composite-1.webm"), 0400U) << "the owner's own bits stay";
    EXPECT_EQ(mode_of(folders.root() / "outside.txt"), outside);
    // It is removed because its 0400 differs from the exact 0600 that not_private asks of every
    // file.
    fs::remove(data / "patients/p1/level-1-composite-1.webm");
    EXPECT_EQ(not_private(data), std::vector<std::string>{});
    EXPECT_EQ(parlivo::test::read_file(data / "desktop-state.json"), "{}");
}

TEST(TemporaryLeftovers, AreRemovedOnlyWhenLeftLongEnoughAgo) {
    TemporaryAppFolders folders;
    const fs::path data = folders.data();
    const std::vector<fs::path> stale{data / ".desktop-state.json.0123456789ab.partial",
                                      data / "patients/p1/.level-1-composite-5.webm.a1b2c3d4e5f6.partial"};
    const std::vector<fs::path> kept{data / ".device-uuid.txt.0123456789ab.partial",  // still being written
                                     data / "patients/p1/.notes.partial",             // not a temporary file's name
                                     data / "patients/p1/level-1-composite-5.webm.0123456789ab.partial",
                                     data / "patients/p1/.x.0123456789AB.partial"};
    // One minute past the limit, so the check of age is not decided at its exact boundary.
    const auto long_ago = fs::file_time_type::clock::now() - parlivo::core::stale_temporary_file_age - std::chrono::minutes(1);
    for (const auto& path : stale) {
        write_file(path, "left by a crash");
        fs::last_write_time(path, long_ago);
    }
    for (const auto& path : kept) {
        write_file(path, "x");
        // The device file keeps its fresh time: its name has the temporary form, so only its age
        // keeps it.
        if (path.filename() != ".device-uuid.txt.0123456789ab.partial") fs::last_write_time(path, long_ago);
    }

    parlivo::core::tidy_app_data_folder(data);

    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
