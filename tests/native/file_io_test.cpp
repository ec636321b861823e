/*
 * Checks that an AtomicFile can be written out of order before it is committed. A seek back to
 * offset 0 overwrites bytes in place, and a seek to the end reports the current size. Nothing
 * appears at the target path until commit. A seek to a negative offset fails with invalid_argument
 * instead of moving.
 */
#include "core/file_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "command_harness.hpp"

namespace {

TEST(AtomicFile, SeekBackRewritesInPlaceBeforeTheCommit) {
    const parlivo::test::TemporaryAppFolders folders;
    const auto path = folders.root() / "header-last.bin";
    auto file = parlivo::core::AtomicFile::create(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("....body"));
    const auto start = file->seek(0, SEEK_SET);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, 0);
    // Writing "head" over the four dots at offset 0 keeps the size at 8, so the later seek to the
    // end answers 8 and "!" lands at offset 8.
    ASSERT_TRUE(file->write("head"));
    const auto end = file->seek(0, SEEK_END);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 8);
    ASSERT_TRUE(file->write("!"));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(parlivo::test::read_file(path), "headbody!");
}

TEST(AtomicFile, SeekBeforeTheStartNamesTheFault) {
    const parlivo::test::TemporaryAppFolders folders;
    auto file = parlivo::core::AtomicFile::create(folders.root() / "x.bin");
    ASSERT_TRUE(file);
    const auto position = file->seek(-1, SEEK_SET);
    ASSERT_FALSE(position);
    EXPECT_EQ(position.error(), std::errc::invalid_argument);
}

}  // namespace
