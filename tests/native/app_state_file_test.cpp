#include "core/app_state_file.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::entries;
using parlivo::test::read_file;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

constexpr std::string_view default_reply =
    R"({"patients":[],"progress":[],"activePatientId":null,"settings":{"shareAnonymousUsageData":true}})";

std::string fixture(std::string_view name) { return read_file(fs::path(PARLIVO_TEST_FIXTURES) / name); }

std::string state_argument(std::string_view state) { return "{\"state\":" + std::string(state) + "}"; }

TEST(AppStateFile, LoadWithoutFileAnswersDefaultAndCreatesOnlyTheFolder) {
    TemporaryAppFolders folders;
    const auto reply = call(folders, "load_app_state");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body, default_reply);
    EXPECT_TRUE(fs::is_directory(folders.data()));
    EXPECT_TRUE(entries(folders.data()).empty());
}

class WrittenForm : public testing::TestWithParam<std::string_view> {};

// Saving writes the fixture byte for byte, loading answers it compactly, and that compact
// answer saved again gives the same file.
TEST_P(WrittenForm, MatchesTheFixtureAndSurvivesARoundTrip) {
    TemporaryAppFolders folders;
    const std::string expected = fixture(GetParam());
    const fs::path state_file = folders.data() / "desktop-state.json";

    const auto saved = call(folders, "save_app_state", state_argument(expected));
    ASSERT_TRUE(saved.ok) << saved.body;
    EXPECT_EQ(saved.body, "null");
    EXPECT_EQ(read_file(state_file), expected);

    const auto loaded = call(folders, "load_app_state");
    ASSERT_TRUE(loaded.ok) << loaded.body;
    EXPECT_EQ(loaded.body.find('\n'), std::string::npos);
    EXPECT_EQ(loaded.body.find("\": "), std::string::npos);

    fs::remove(state_file);
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(loaded.body)).ok);
    EXPECT_EQ(read_file(state_file), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WrittenForm, testing::Values("default-state.json", "clients-state.json"));

// Members the page leaves out are written all the same, with their defaults.
TEST(AppStateFile, SavingAMinimalStateWritesEveryKey) {
    TemporaryAppFolders folders;
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(R"({"patients":[],"progress":[]})")).ok);
    EXPECT_EQ(read_file(folders.data() / "desktop-state.json"), fixture("default-state.json"));
    EXPECT_EQ(call(folders, "load_app_state").body, default_reply);
}

struct LoadCase {
    std::string_view name;
    std::string_view file;
    std::string_view expected;  // the whole reply when it loads, else the start of the error text
    bool loads;
};

class Loading : public testing::TestWithParam<LoadCase> {};

TEST_P(Loading, FollowsTheMemberRules) {
    const LoadCase& c = GetParam();
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    write_file(state_file, c.file);

    const auto reply = call(folders, "load_app_state");
    EXPECT_EQ(reply.ok, c.loads) << reply.body;
    if (c.loads) {
        EXPECT_EQ(reply.body, c.expected);
    } else {
        EXPECT_TRUE(reply.body.starts_with(c.expected)) << reply.body;
        EXPECT_EQ(read_file(state_file), c.file) << "a failed load leaves the file as it is";
    }
}

constexpr std::string_view minimal = R"({"patients":[],"progress":[]})";
const std::string deep_nesting = R"({"patients":[],"progress":[],"x":)" + std::string(200, '[') + std::string(200, ']') + "}";

INSTANTIATE_TEST_SUITE_P(
    Table, Loading,
    testing::Values(
        LoadCase{"only_required_keys", minimal, default_reply, true},
        LoadCase{"empty_settings", R"({"patients":[],"progress":[],"settings":{}})", default_reply, true},
        LoadCase{"whitespace_around", " \t\r\n{\"patients\":[],\"progress\":[]}\n\n", default_reply, true},
        LoadCase{"optional_members_absent_or_null_and_unknown_keys_dropped",
                 R"({"x":[{"a":1}],"patients":[{"id":"i","name":"n","notes":"","createdAt":"c","updatedAt":"u","extra":true}],)"
                 R"("progress":[{"patientId":"i","levelId":7,"completed":false,"recordingPath":null}],"activePatientId":null})",
                 R"({"patients":[{"id":"i","name":"n","age":null,"notes":"","createdAt":"c","updatedAt":"u"}],)"
                 R"("progress":[{"patientId":"i","levelId":7,"completed":false,"lastPracticedAt":null,"recordingPath":null,)"
                 R"("recordingMimeType":null,"compositePath":null,"compositeMimeType":null,"compositePosterPath":null}],)"
                 R"("activePatientId":null,"settings":{"shareAnonymousUsageData":true}})",
                 true},
        LoadCase{"null_settings", R"({"patients":[],"progress":[],"settings":null})",
                 "Could not parse app state: invalid type: found null, expected object at line 1 column 41", false},
        LoadCase{"missing_progress", R"({"patients":[]})", "Could not parse app state: missing key `progress` at line 1 column 15", false},
        LoadCase{"client_without_notes",
                 "{\"patients\":[\n  {\"id\":\"i\",\"name\":\"n\",\"createdAt\":\"c\",\"updatedAt\":\"u\"}],\"progress\":[]}",
                 "Could not parse app state: missing key `notes` at line 2 column 55", false},
        LoadCase{"level_with_fraction", R"({"patients":[],"progress":[{"patientId":"i","levelId":4.0,"completed":true}]})",
                 "Could not parse app state: invalid type: found number `4.0` with a fraction or exponent", false},
        LoadCase{"level_with_exponent", R"({"patients":[],"progress":[{"patientId":"i","levelId":4e0,"completed":true}]})",
                 "Could not parse app state: invalid type: found number `4e0`", false},
        LoadCase{"level_out_of_range",
                 R"({"patients":[],"progress":[{"patientId":"i","levelId":9223372036854775808,"completed":true}]})",
                 "Could not parse app state: number `9223372036854775808` is outside the signed 64-bit range", false},
        LoadCase{"duplicate_key", R"({"patients":[],"progress":[],"patients":[]})",
                 "Could not parse app state: duplicate key `patients` at line 1 column 30", false},
        LoadCase{"duplicate_unknown_key", R"({"patients":[],"progress":[],"x":1,"x":2})",
                 "Could not parse app state: duplicate key `x`", false},
        LoadCase{"duplicate_key_inside_an_ignored_value", R"({"patients":[],"progress":[],"x":{"y":1,"y":2}})",
                 "Could not parse app state: duplicate key `y`", false},
        LoadCase{"empty_file", "", "Could not parse app state: unexpected end of input, expected a value at line 1 column 1", false},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF{\"patients\":[],\"progress\":[]}",
                 "Could not parse app state: byte-order mark is not allowed at line 1 column 1", false},
        LoadCase{"text_after_the_value", "{\"patients\":[],\"progress\":[]}\n}",
                 "Could not parse app state: trailing characters after the value at line 2 column 1", false},
        LoadCase{"not_json", "patients", "Could not parse app state: expected a value, found `p` at line 1 column 1", false},
        LoadCase{"unescaped_control_character", "{\"patients\":[],\"progress\":[],\"activePatientId\":\"a\tb\"}",
                 "Could not parse app state: control character in a string must be escaped", false},
        LoadCase{"lone_surrogate", R"({"patients":[],"progress":[],"activePatientId":"\ud800"})",
                 "Could not parse app state: lone surrogate", false},
        LoadCase{"nesting_too_deep_for_the_stack",
                 deep_nesting,
                 "Could not parse app state: nesting too deep", false},
        LoadCase{"invalid_utf8", "{\"patients\":[],\"progress\":[],\"activePatientId\":\"\xC3\x28\"}",
                 "Could not read app state: file is not valid UTF-8 (byte offset 48)", false}),
    parlivo::test::case_name<LoadCase>);

std::vector<std::string> unreadable_copies(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : entries(folder)) {
        if (name.starts_with("desktop-state.json.unreadable-")) names.push_back(name);
    }
    return names;
}

TEST(AppStateFile, KeepsOneCopyOfEachUnreadableContentBeforeTheNextSave) {
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    write_file(state_file, "{\"patients\": [ broken");

    EXPECT_FALSE(call(folders, "load_app_state").ok);
    EXPECT_FALSE(call(folders, "load_app_state").ok);
    auto copies = unreadable_copies(folders.data());
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_TRUE(std::regex_match(copies[0], std::regex(R"(desktop-state\.json\.unreadable-[0-9]+)"))) << copies[0];
    EXPECT_EQ(read_file(folders.data() / copies[0]), "{\"patients\": [ broken");

    // The save that follows a failed load replaces the state file but not the copy.
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    EXPECT_EQ(read_file(folders.data() / copies[0]), "{\"patients\": [ broken");

    write_file(state_file, "\xFF\xFE");
    EXPECT_FALSE(call(folders, "load_app_state").ok);
    copies = unreadable_copies(folders.data());
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_EQ(read_file(folders.data() / copies[1]), "\xFF\xFE");
}

TEST(AppStateFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    // A second name for the old file shows that the old content is never written over.
    fs::create_hard_link(state_file, folders.root() / "old-state");

    ASSERT_TRUE(call(folders, "save_app_state", state_argument(fixture("clients-state.json"))).ok);
    EXPECT_EQ(read_file(state_file), fixture("clients-state.json"));
    EXPECT_EQ(read_file(folders.root() / "old-state"), fixture("default-state.json"));
    EXPECT_EQ(entries(folders.data()), std::vector<std::string>{"desktop-state.json"});
}

struct FolderFault {
    std::string_view name;
    std::string_view command;
    std::string_view expected;
};

class FolderFaults : public testing::TestWithParam<FolderFault> {};

TEST_P(FolderFaults, AnswerTheirTexts) {
    const FolderFault& f = GetParam();
    TemporaryAppFolders folders;
    const std::string arguments = f.command == "save_app_state" ? state_argument(minimal) : "";
    if (f.name.starts_with("unresolved")) folders.data_error = "no home folder";
    if (f.name.starts_with("file_in_place_of_data_folder")) write_file(folders.data(), "x");
    if (f.name.starts_with("folder_in_place_of_state_file")) fs::create_directories(folders.data() / "desktop-state.json");
    const auto entries_before = entries(folders.data());

    const auto reply = call(folders, f.command, arguments);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, f.expected);
    EXPECT_EQ(entries(folders.data()), entries_before) << "a failed command leaves no file behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderFaults,
    testing::Values(
        FolderFault{"unresolved_load", "load_app_state", "Could not resolve app data directory: no home folder"},
        FolderFault{"unresolved_save", "save_app_state", "Could not resolve app data directory: no home folder"},
        FolderFault{"file_in_place_of_data_folder_load", "load_app_state", "Could not create app data directory: Not a directory"},
        FolderFault{"file_in_place_of_data_folder_save", "save_app_state", "Could not create app data directory: Not a directory"},
        FolderFault{"folder_in_place_of_state_file_load", "load_app_state", "Could not read app state: Is a directory"},
        FolderFault{"folder_in_place_of_state_file_save", "save_app_state", "Could not write app state: Is a directory"}),
    parlivo::test::case_name<FolderFault>);

}  // namespace
