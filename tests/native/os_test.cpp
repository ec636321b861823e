/*
 * Checks the operating-system helpers: private folder creation, a rename that refuses to replace,
 * AtomicFile's temporary file mode and name, temporary-name recognition, environment defaults, and
 * handing freed heap memory back to the system. Tests that depend on the process umask set it only
 * for the call and restore it before asserting. The memory test measures the resident size from
 * /proc/self/statm on either side of one call.
 */
#include "core/os.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "command_harness.hpp"
#include "core/file_io.hpp"
#include "table_rows.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::entries;
using parlivo::test::mode_of;
using parlivo::test::read_file;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

TEST(CreatePrivateDirectories, MakesMissingFoldersPrivateAndLeavesExistingOnes) {
    TemporaryAppFolders folders;
    // Under umask 0 new folders could take any mode, so the 0700 results must come from the helper
    // itself.
    const mode_t saved = ::umask(0);
    fs::create_directory(folders.root() / "shared");
    fs::permissions(folders.root() / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const auto made = parlivo::core::create_private_directories(folders.root() / "shared/a/b");
    ::umask(saved);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    // An existing folder keeps its 0744 mode; only the folders the call creates are made private.
    EXPECT_EQ(mode_of(folders.root() / "shared"), 0744U);
    EXPECT_EQ(mode_of(folders.root() / "shared/a"), 0700U);
    EXPECT_EQ(mode_of(folders.root() / "shared/a/b"), 0700U);
    // A second call on folders that already exist succeeds.
    EXPECT_TRUE(parlivo::core::create_private_directories(folders.root() / "shared/a/b").has_value());

    write_file(folders.root() / "file", "x");
    // A regular file in the middle of the path stops creation with not_a_directory.
    const auto blocked = parlivo::core::create_private_directories(folders.root() / "file/a");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), std::errc::not_a_directory);
}

TEST(RenameWithoutReplacing, MovesButNeverReplaces) {
    TemporaryAppFolders folders;
    write_file(folders.root() / "a", "first");
    write_file(folders.root() / "b", "second");
    const auto refused = parlivo::core::rename_without_replacing(folders.root() / "a", folders.root() / "b");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::file_exists);
    // The refused rename leaves the target with its own content.
    EXPECT_EQ(read_file(folders.root() / "b"), "second");

    ASSERT_TRUE(parlivo::core::rename_without_replacing(folders.root() / "a", folders.root() / "c").has_value());
    EXPECT_EQ(read_file(folders.root() / "c"), "first");
    EXPECT_FALSE(fs::exists(folders.root() / "a"));
}

// The file being written is private from its first byte, and is recognised as a temporary file.
TEST(AtomicFile, WritesThroughAPrivateTemporaryFile) {
    TemporaryAppFolders folders;
    // A file created with the usual 0666 request would get 0644 under this umask, so the 0600
    // below shows that create sets the mode itself.
    const mode_t saved = ::umask(022);
    auto file = parlivo::core::AtomicFile::create(folders.root() / "clip.webm");
    ::umask(saved);
    ASSERT_TRUE(file.has_value());
    const auto names = entries(folders.root());
    ASSERT_EQ(names.size(), 2U);  // the temporary file beside "resources"
    // The test takes the first listed entry to be the temporary file.
    EXPECT_TRUE(parlivo::core::is_temporary_file_name(names[0])) << names[0];
    EXPECT_EQ(mode_of(folders.root() / names[0]), 0600U);
}

struct TemporaryNameCase {
    std::string_view name;
    std::string_view file_name;
    bool temporary;
};

class TemporaryNames : public testing::TestWithParam<TemporaryNameCase> {};

TEST_P(TemporaryNames, AreRecognisedByTheirWholeShape) {
    EXPECT_EQ(parlivo::core::is_temporary_file_name(GetParam().file_name), GetParam().temporary);
}

// Rows fix the accepted shape: a leading dot, a non-empty name, a dot, exactly twelve lower-case
// characters, and the .partial suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, TemporaryNames,
    testing::Values(TemporaryNameCase{"state_file", ".desktop-state.json.0123456789ab.partial", true},
                    TemporaryNameCase{"one_letter_name", ".a.0123456789ab.partial", true},
                    TemporaryNameCase{"not_hidden", "desktop-state.json.0123456789ab.partial", false},
                    TemporaryNameCase{"no_random_part", ".notes.partial", false},
                    TemporaryNameCase{"random_part_too_short", ".a.0123456789a.partial", false},
                    TemporaryNameCase{"upper_case_digits", ".a.0123456789AB.partial", false},
                    TemporaryNameCase{"no_name", "..0123456789ab.partial", false},
                    TemporaryNameCase{"other_suffix", ".a.0123456789ab.part", false}),
    parlivo::test::case_name<TemporaryNameCase>);

std::size_t resident_bytes() {
    // The second field of statm is the resident set in pages; it is converted to bytes with the
    // page size.
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0;
    std::size_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct EnvironmentDefaultCase {
    const char* name;
    const char* before;  // null: not set
    const char* after;
};

class SetEnvironmentDefault : public testing::TestWithParam<EnvironmentDefaultCase> {};

TEST_P(SetEnvironmentDefault, SetsOnlyWhatTheEnvironmentLeavesUnset) {
    constexpr const char* variable = "PARLIVO_TEST_ENVIRONMENT_DEFAULT";
    // A null value unsets the variable, so the unset case starts clean.
    if (GetParam().before) ::setenv(variable, GetParam().before, 1);
    else ::unsetenv(variable);
    parlivo::core::set_environment_default(variable, "2");
    const char* after = std::getenv(variable);
    EXPECT_STREQ(after ? after : "(unset)", GetParam().after);
    ::unsetenv(variable);
}

// An empty value counts as set, so the default does not overwrite it.
INSTANTIATE_TEST_SUITE_P(Table, SetEnvironmentDefault,
                         testing::Values(EnvironmentDefaultCase{"Unset", nullptr, "2"},
                                         EnvironmentDefaultCase{"SetElsewhere", "8", "8"},
                                         EnvironmentDefaultCase{"SetEmpty", "", ""}),
                         parlivo::test::case_name<EnvironmentDefaultCase>);

TEST(ReturnFreeMemory, GivesBackWhatAFinishedThreadFreedBelowABlockStillInUse) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heaps";
#endif
    constexpr std::size_t block_bytes = 16 * 1024;  // below the size the allocator maps apart
    // 3072 blocks of 16 KiB make 48 MiB, which leaves room above the 32 MiB the check requires to
    // be given back.
    constexpr std::size_t block_count = 3072;         // 48 MiB
    void* pin = nullptr;
    // The blocks are allocated and freed on a thread that has finished before the measurement
    // starts.
    std::thread([&] {
        std::vector<void*> blocks(block_count);
        for (void*& block : blocks) {
            block = std::malloc(block_bytes);
            // Touching each block makes its pages resident, so freeing them leaves something to
            // give back.
            std::memset(block, 1, block_bytes);
        }
        pin = std::malloc(64);  // above them all: the heap cannot shrink from its top
        for (void* block : blocks) std::free(block);
    }).join();
    // The reading is taken after the join, so only return_free_memory lies between the two
    // readings.
    const std::size_t before = resident_bytes();
    parlivo::core::return_free_memory();
    const std::size_t after = resident_bytes();
    // The pin is freed only after the second reading, so the heap top stays in use during the
    // call.
    std::free(pin);
    EXPECT_GT(before, after + 32 * 1024 * 1024) << "resident before " << before << ", after " << after;
}

}  // namespace
