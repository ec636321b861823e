/*
 * Checks get_or_create_device_uuid and make_device_uuid. A random version-4 UUID is made once,
 * stored in device-uuid.txt without quotes or line break, and returned as a JSON string. Later
 * calls return the stored text trimmed of ASCII and Unicode whitespace, otherwise unvalidated and
 * unrewritten. Empty or whitespace-only content is replaced. Read and folder faults come back as
 * error texts.
 */
#include "core/device_identifier.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::read_file;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// Lower-case hex, with the version digit 4 and a variant digit of 8, 9, a or b.
const std::regex v4_uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(DeviceIdentifier, IsMadeOnceStoredBareAndReturnedAfterwards) {
    TemporaryAppFolders folders;
    const auto first = call(folders, "get_or_create_device_uuid");
    ASSERT_TRUE(first.ok) << first.body;
    // 38 is the 36 UUID characters plus the two quotes of the JSON string.
    ASSERT_EQ(first.body.size(), 38U);
    const std::string uuid = first.body.substr(1, 36);
    EXPECT_TRUE(std::regex_match(uuid, v4_uuid)) << uuid;
    EXPECT_EQ(read_file(folders.data() / "device-uuid.txt"), uuid);
    EXPECT_EQ(call(folders, "get_or_create_device_uuid").body, first.body);
}

TEST(DeviceIdentifier, SetsVersionAndVariantOnEveryDraw) {
    // Repeated draws make a missed version or variant bit likely to show.
    for (int i = 0; i < 200; ++i) {
        const auto uuid = parlivo::core::make_device_uuid();
        ASSERT_TRUE(uuid.has_value());
        ASSERT_TRUE(std::regex_match(*uuid, v4_uuid)) << *uuid;
    }
}

struct StoredCase {
    std::string_view name;
    std::string_view content;
    std::string_view expected_reply;  // empty: a new identifier is expected
};

class StoredIdentifier : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredIdentifier, IsTrimmedButNeitherValidatedNorRewritten) {
    const StoredCase& c = GetParam();
    TemporaryAppFolders folders;
    const fs::path file = folders.data() / "device-uuid.txt";
    write_file(file, c.content);

    const auto reply = call(folders, "get_or_create_device_uuid");
    ASSERT_TRUE(reply.ok) << reply.body;
    // Empty or whitespace-only content: a fresh identifier replaces the file's content.
    if (c.expected_reply.empty()) {
        const std::string uuid = reply.body.substr(1, 36);
        EXPECT_TRUE(std::regex_match(uuid, v4_uuid)) << reply.body;
        EXPECT_EQ(read_file(file), uuid);
    } else {
        // The quote row shows that the stored text is escaped for JSON in the reply.
        EXPECT_EQ(reply.body, c.expected_reply);
        // The file keeps its untrimmed content.
        EXPECT_EQ(read_file(file), c.content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredIdentifier,
    testing::Values(
        StoredCase{"trailing_line_break", "0b5e2f52-6c43-4d1e-9a7e-3f1c2d4b5a69\n", R"("0b5e2f52-6c43-4d1e-9a7e-3f1c2d4b5a69")"},
        StoredCase{"upper_case", "0B5E2F52-6C43-4D1E-9A7E-3F1C2D4B5A69", R"("0B5E2F52-6C43-4D1E-9A7E-3F1C2D4B5A69")"},
        StoredCase{"not_a_uuid_with_quote", "  my \"machine\" \t", R"("my \"machine\"")"},
        StoredCase{"unicode_whitespace_around", "\xE2\x80\x83id\xC2\xA0\xE3\x80\x80", R"("id")"},
        StoredCase{"only_whitespace", " \r\n\t\xC2\x85 ", ""},
        StoredCase{"empty", "", ""}),
    parlivo::test::case_name<StoredCase>);

TEST(DeviceIdentifier, UnreadableFileIsAnErrorAndStaysAsItIs) {
    TemporaryAppFolders folders;
    const fs::path file = folders.data() / "device-uuid.txt";
    write_file(file, "ab\xFF");
    auto reply = call(folders, "get_or_create_device_uuid");
    EXPECT_FALSE(reply.ok);
    // Offset 2 is where 0xFF sits in "ab\xFF", and the next line shows the file is left untouched
    // rather than replaced.
    EXPECT_EQ(reply.body, "Could not read device UUID: file is not valid UTF-8 (byte offset 2)");
    EXPECT_EQ(read_file(file), "ab\xFF");

    fs::remove(file);
    // A folder at the file's path passes the system's error text through.
    fs::create_directory(file);
    reply = call(folders, "get_or_create_device_uuid");
    EXPECT_EQ(reply.body, "Could not read device UUID: Is a directory");
}

TEST(DeviceIdentifier, FolderFaultsAnswerTheirTexts) {
    TemporaryAppFolders folders;
    folders.data_error = "no home folder";
    EXPECT_EQ(call(folders, "get_or_create_device_uuid").body, "Could not resolve app data directory: no home folder");
    folders.data_error.reset();
    // Resolving now succeeds, but a file stands where the data folder belongs, so the message
    // reports creation failing.
    write_file(folders.data(), "a file where the folder belongs");
    EXPECT_EQ(call(folders, "get_or_create_device_uuid").body, "Could not create app data directory: Not a directory");
}

}  // namespace
