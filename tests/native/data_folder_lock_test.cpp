/*
 * Checks DataFolderLock::try_acquire, which creates the data folder and a hidden lock file and
 * returns a nested result. The outer layer carries an error code for faults such as a file in the
 * way. The inner optional is empty when another holder already has the folder. Tests cover
 * permissions, one holder until reset, release while a spawned child still runs, and the error for
 * each fault.
 */
#include "core/data_folder_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::core::data_folder_lock_name;
using parlivo::core::DataFolderLock;
using parlivo::test::case_name;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// Unlike the harness helper, returns 0 when lstat fails instead of failing the test, so a missing
// path shows up as a wrong mode.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777U;
}

TEST(DataFolderLock, MakesAPrivateFolderAndAPrivateHiddenLockFile) {
    TemporaryAppFolders folders;
    const auto lock = DataFolderLock::try_acquire(folders.data());
    ASSERT_TRUE(lock.has_value()) << lock.error().message();
    ASSERT_TRUE(lock->has_value());
    EXPECT_EQ(data_folder_lock_name, ".lock");
    // Owner-only access: 0700 for the folder and 0600 for the lock file.
    EXPECT_EQ(mode_of(folders.data()), 0700U);
    EXPECT_EQ(mode_of(folders.data() / data_folder_lock_name), 0600U);
}

TEST(DataFolderLock, HasOneHolderPerFolderUntilItIsDropped) {
    TemporaryAppFolders folders;
    auto first = DataFolderLock::try_acquire(folders.data());
    ASSERT_TRUE(first.has_value() && first->has_value());

    // A second attempt while the lock is held is not an error; it yields an empty inner optional.
    const auto second = DataFolderLock::try_acquire(folders.data());
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_FALSE(second->has_value()) << "a second holder while the first holds the folder";

    const auto elsewhere = DataFolderLock::try_acquire(folders.root() / "other");
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_TRUE(elsewhere->has_value()) << "another folder is not affected";

    // Resetting the optional drops the lock object and frees the folder.
    first->reset();
    const auto after = DataFolderLock::try_acquire(folders.data());
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->has_value()) << "the folder is free once the first holder has gone";
}

// The web view starts helper processes that may outlive a crashed app for a while: they must
// not keep the folder locked.
TEST(DataFolderLock, IsNotInheritedByChildProcesses) {
    TemporaryAppFolders folders;
    auto lock = DataFolderLock::try_acquire(folders.data());
    ASSERT_TRUE(lock.has_value() && lock->has_value());

    pid_t child = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {program, seconds, nullptr};
    // The child is spawned while the lock is held and still runs when it is dropped, so the next
    // acquisition succeeds only if the child kept no hold on the lock.
    ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, nullptr), 0);

    lock->reset();
    // The child is killed and reaped only after this attempt, so it is alive during it.
    const auto next = DataFolderLock::try_acquire(folders.data());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->has_value()) << "the child kept the folder locked";
}

struct FaultCase {
    std::string_view name;
    // Puts something at or around the data folder before try_acquire runs.
    void (*arrange)(const fs::path& data_dir);
    std::errc expected;
};

class LockFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(LockFaults, AreErrorsWithTheirCause) {
    TemporaryAppFolders folders;
    GetParam().arrange(folders.data());
    const auto lock = DataFolderLock::try_acquire(folders.data());
    ASSERT_FALSE(lock.has_value());
    EXPECT_TRUE(lock.error() == GetParam().expected) << lock.error().message();
}

// A file standing where the folder or its parent belongs gives not_a_directory. A lock file that
// is a symbolic link is refused with too_many_symbolic_link_levels rather than followed.
INSTANTIATE_TEST_SUITE_P(
    DataFolderLock, LockFaults,
    testing::Values(
        FaultCase{"parent_is_a_file", [](const fs::path& data_dir) { write_file(data_dir.parent_path(), "x"); },
                  std::errc::not_a_directory},
        FaultCase{"folder_is_a_file", [](const fs::path& data_dir) { write_file(data_dir, "x"); },
                  std::errc::not_a_directory},
        FaultCase{"lock_file_is_a_link",
                  [](const fs::path& data_dir) {
                      write_file(data_dir / "target", "x");
                      // The relative target resolves to the file just written beside the link.
                      fs::create_symlink("target", data_dir / data_folder_lock_name);
                  },
                  std::errc::too_many_symbolic_link_levels}),
    case_name<FaultCase>);

}  // namespace
