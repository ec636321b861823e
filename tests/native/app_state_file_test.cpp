/*
 * Tests the load_app_state and save_app_state commands through the harness's call, each against a
 * fresh TemporaryAppFolders. Load answers a compact JSON reply with every optional member filled
 * in, or an error text; a failed load leaves the disk as it was. Save writes the formatted form of
 * the state by replacing the state file whole. After a failed load, the first save renames the
 * file it could not load to a desktop-state.json.unreadable-<number> name before writing, and a
 * later successful load cancels that. Further tables cover parse refusals, a file another user
 * owns, and faults in the folders themselves.
 */
#include "core/app_state_file.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::entries;
using parlivo::test::read_file;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// The compact reply for a state with no clients and no progress: activePatientId comes back as
// null and settings with its default, so a missing file and a state holding only the two required
// arrays both answer exactly this text.
constexpr std::string_view default_reply =
    R"({"patients":[],"progress":[],"activePatientId":null,"settings":{"shareAnonymousUsageData":true}})";

// Reads a fixture from the folder the PARLIVO_TEST_FIXTURES macro names; the fixtures hold the
// formatted form a save is expected to write.
std::string fixture(std::string_view name) { return read_file(fs::path(PARLIVO_TEST_FIXTURES) / name); }

// The state is spliced in as raw text, not quoted, so it must already be JSON:
// state_argument("{}") gives {"state":{}}.
std::string state_argument(std::string_view state) { return "{\"state\":" + std::string(state) + "}"; }

// The data folder is made on load even with no state file, but nothing is written into it.
TEST(AppStateFile, LoadWithoutFileAnswersDefaultAndCreatesOnlyTheFolder) {
    TemporaryAppFolders folders;
    const auto reply = call(folders, "load_app_state");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body, default_reply);
    EXPECT_TRUE(fs::is_directory(folders.data()));
    EXPECT_TRUE(entries(folders.data()).empty());
}

// name only labels the instance through case_name; file is the fixture's file name.
struct FixtureCase {
    std::string_view name;
    std::string_view file;
};

class WrittenForm : public testing::TestWithParam<FixtureCase> {};

// Saving writes the fixture byte for byte, loading answers it compactly, and that compact
// answer saved again gives the same file.
TEST_P(WrittenForm, MatchesTheFixtureAndSurvivesARoundTrip) {
    TemporaryAppFolders folders;
    const std::string expected = fixture(GetParam().file);
    const fs::path state_file = folders.data() / "desktop-state.json";

    const auto saved = call(folders, "save_app_state", state_argument(expected));
    ASSERT_TRUE(saved.ok) << saved.body;
    EXPECT_EQ(saved.body, "null");
    EXPECT_EQ(read_file(state_file), expected);

    const auto loaded = call(folders, "load_app_state");
    ASSERT_TRUE(loaded.ok) << loaded.body;
    // No newline and no quote-colon-space separator shows the reply is the compact form, not the
    // file's formatted text.
    EXPECT_EQ(loaded.body.find('\n'), std::string::npos);
    EXPECT_EQ(loaded.body.find("\": "), std::string::npos);

    // Removing the file first means the second save must rebuild the exact bytes from the compact
    // reply alone, instead of passing by leaving the old file in place.
    fs::remove(state_file);
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(loaded.body)).ok);
    EXPECT_EQ(read_file(state_file), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WrittenForm,
                         testing::Values(FixtureCase{"default_state", "default-state.json"},
                                         FixtureCase{"with_clients", "clients-state.json"}),
                         parlivo::test::case_name<FixtureCase>);

// Members the page leaves out are written all the same, with their defaults.
TEST(AppStateFile, SavingAMinimalStateWritesEveryKey) {
    TemporaryAppFolders folders;
    // This state omits activePatientId and settings, yet the file written equals the full default
    // fixture.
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
    // The bytes go in as they are, so cases can hold a byte-order mark, raw control characters or
    // invalid UTF-8.
    write_file(state_file, c.file);

    const auto reply = call(folders, "load_app_state");
    EXPECT_EQ(reply.ok, c.loads) << reply.body;
    if (c.loads) {
        EXPECT_EQ(reply.body, c.expected);
    } else {
        // Only the start of the error is compared, so a case can stop before the position text, as
        // level_with_fraction does.
        EXPECT_TRUE(reply.body.starts_with(c.expected)) << reply.body;
        EXPECT_EQ(read_file(state_file), c.file) << "a failed load leaves the file as it is";
    }
}

// The smallest state the loader accepts: both required arrays and nothing more.
constexpr std::string_view minimal = R"({"patients":[],"progress":[]})";
// 200 opening brackets then 200 closing under the unknown key x; it is refused as too deep even
// though unknown keys are otherwise dropped.
const std::string deep_nesting = R"({"patients":[],"progress":[],"x":)" + std::string(200, '[') + std::string(200, ']') + "}";

// Columns count from 1 at the offending character: in null_settings the text before null is 40
// characters, so null starts at column 41. 9223372036854775808 is one past the largest signed
// 64-bit value. Duplicate keys are refused even inside a value that is dropped. The invalid_utf8
// case is reported as a read error, with the zero-based offset of byte 0xC3, which is followed by
// 0x28 and so is not a valid sequence; the 48 bytes before it end with the opening quote.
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

// Lists the names a save gives to files it moves aside, so tests can count them without matching
// the state file itself.
std::vector<std::string> set_aside(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : entries(folder)) {
        if (name.starts_with("desktop-state.json.unreadable-")) names.push_back(name);
    }
    return names;
}

// Answers 0 when stat fails. Comparing inodes tells a rename, which keeps the inode, from a copy,
// which gets a new one.
ino_t inode_of(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct FailedLoadCase {
    std::string_view name;
    std::string_view file;
};

class AfterAFailedLoad : public testing::TestWithParam<FailedLoadCase> {};

// Whatever made the load fail, the file it could not load is moved, not copied, before the
// first save writes over its name: its bytes survive even where they could not be read.
TEST_P(AfterAFailedLoad, TheFirstSaveMovesTheFileAsideByRename) {
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    write_file(state_file, GetParam().file);
    // Taken before any command runs, so it is the inode of the very bytes the test wrote.
    const ino_t old_file = inode_of(state_file);

    EXPECT_FALSE(call(folders, "load_app_state").ok);
    // The failed load alone must set nothing aside; the move is left to the save.
    EXPECT_TRUE(set_aside(folders.data()).empty()) << "a load changes nothing on disk";

    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    const auto aside = set_aside(folders.data());
    ASSERT_EQ(aside.size(), 1U);
    // The suffix is digits only when nothing already uses that name; a clash is covered in the
    // test below.
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(desktop-state\.json\.unreadable-[0-9]+)"))) << aside[0];
    // The same inode proves the file was renamed, not copied and then deleted.
    EXPECT_EQ(inode_of(folders.data() / aside[0]), old_file);
    EXPECT_EQ(read_file(folders.data() / aside[0]), GetParam().file);
    // The new file is the default fixture because the saved state was minimal.
    EXPECT_EQ(read_file(state_file), fixture("default-state.json"));

    // Only the first save: the file it wrote is the run's own.
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    EXPECT_EQ(set_aside(folders.data()).size(), 1U);
}

// Three different causes of failure: a parse error, bytes that are not UTF-8, and an empty file.
INSTANTIATE_TEST_SUITE_P(Table, AfterAFailedLoad,
                         testing::Values(FailedLoadCase{"unparsable", "{\"patients\": [ broken"},
                                         FailedLoadCase{"not_utf8", "\xFF\xFE"},
                                         FailedLoadCase{"empty", ""}),
                         parlivo::test::case_name<FailedLoadCase>);

// The successful load in between clears the failure, so the save sets nothing aside.
TEST(AppStateFile, ALoadThatSucceedsForgetsAnEarlierFailure) {
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    write_file(state_file, "{");
    EXPECT_FALSE(call(folders, "load_app_state").ok);
    write_file(state_file, minimal);
    EXPECT_TRUE(call(folders, "load_app_state").ok);
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    EXPECT_TRUE(set_aside(folders.data()).empty());
}

// Six older files take the names for the current second and the five after it, so whichever second
// the save runs in, its name is taken. The save must then add a -2 suffix rather than replace the
// older file, giving seven names, exactly one of which ends in -2 and holds the bytes that could
// not load.
TEST(AppStateFile, AFileSetAsideEarlierInTheSameSecondIsNotReplaced) {
    TemporaryAppFolders folders;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    for (auto s = now; s <= now + 5; ++s) write_file(folders.data() / ("desktop-state.json.unreadable-" + std::to_string(s)), "older");
    write_file(folders.data() / "desktop-state.json", "{");
    EXPECT_FALSE(call(folders, "load_app_state").ok);
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);

    const auto aside = set_aside(folders.data());
    ASSERT_EQ(aside.size(), 7U);
    std::size_t numbered = 0;
    for (const auto& name : aside) {
        const bool second_of_its_second = name.ends_with("-2");
        numbered += second_of_its_second ? 1 : 0;
        EXPECT_EQ(read_file(folders.data() / name), second_of_its_second ? "{" : "older") << name;
    }
    EXPECT_EQ(numbered, 1U);
}

// folder_writable says whether the data folder is handed to the other user; save_reply is the
// exact body the save is expected to answer.
struct UnreadableCase {
    std::string_view name;
    bool folder_writable;
    std::string_view save_reply;
};

class UnreadableStateFile : public testing::TestWithParam<UnreadableCase> {};

// The app run as an ordinary user against a state file it may not read (here: root's, mode 0600).
TEST_P(UnreadableStateFile, IsNeverWrittenOver) {
    // Changing user with setgid and setuid needs root, so the test is skipped for anyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the commands as another user";
    }
    constexpr uid_t nobody = 65534;
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    write_file(state_file, fixture("clients-state.json"));
    // The state file stays owned by root with mode 0600, so the other user cannot read it.
    fs::permissions(state_file, fs::perms::owner_read | fs::perms::owner_write);
    // others_exec lets the other user pass through these folders without being able to list them
    // or write in them.
    fs::permissions(folders.root(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(folders.root() / "data", fs::perms::owner_all | fs::perms::others_exec);
    if (GetParam().folder_writable) {
        // Owning the data folder lets the other user rename the state file inside it, though it
        // still cannot read that file.
        ASSERT_EQ(::chown(folders.data().c_str(), nobody, nobody), 0);
    }

    // The child's replies come back through a pipe, one text per line.
    int replies[2];
    ASSERT_EQ(::pipe(replies), 0);
    // The commands run in a child so that only the child drops root; the parent stays root to
    // inspect the files afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(replies[0]);
        // Supplementary groups and the group go first, because once setuid gives up root the
        // process can no longer change them; exit code 2 marks that failure.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        std::string out = call(folders, "load_app_state").body + "\n";
        out += call(folders, "save_app_state", state_argument(minimal)).body + "\n";
        // A short write gives exit code 3, which the parent's exit-status check then reports.
        const bool written = ::write(replies[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(replies[1]);
    std::string out;
    char buffer[4096];
    // The loop ends at end of input, which comes only once every write end is closed; the parent
    // closes its own copy beforehand, so the child's exit is enough.
    for (ssize_t got; (got = ::read(replies[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
    ::close(replies[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any exit other than a clean 0 fails the test, with the raw status printed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Both cases share the load's permission error; they differ only in what the save answers.
    EXPECT_EQ(out, "Could not read app state: Permission denied\n" + std::string(GetParam().save_reply) + "\n");
    const auto aside = set_aside(folders.data());
    // With a writable folder the unreadable file is set aside whole and a new default file takes
    // its name; otherwise the save is refused and the original file is left untouched.
    if (GetParam().folder_writable) {
        ASSERT_EQ(aside.size(), 1U);
        EXPECT_EQ(read_file(folders.data() / aside[0]), fixture("clients-state.json"));
        EXPECT_EQ(read_file(state_file), fixture("default-state.json"));
    } else {
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(read_file(state_file), fixture("clients-state.json"));
    }
}

// The read-only case shows a save refusing to write rather than write over a file it could not
// move aside.
INSTANTIATE_TEST_SUITE_P(
    AsAnotherUser, UnreadableStateFile,
    testing::Values(UnreadableCase{"folder_writable", true, "null"},
                    UnreadableCase{"folder_read_only", false,
                                   "Could not write app state: the file that could not be loaded could not be moved "
                                   "aside: Permission denied"}),
    parlivo::test::case_name<UnreadableCase>);

// The hard link keeps a second name for the old inode; if the save wrote into that inode,
// old-state would change too.
TEST(AppStateFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TemporaryAppFolders folders;
    const fs::path state_file = folders.data() / "desktop-state.json";
    ASSERT_TRUE(call(folders, "save_app_state", state_argument(minimal)).ok);
    // A second name for the old file shows that the old content is never written over.
    fs::create_hard_link(state_file, folders.root() / "old-state");

    ASSERT_TRUE(call(folders, "save_app_state", state_argument(fixture("clients-state.json"))).ok);
    EXPECT_EQ(read_file(state_file), fixture("clients-state.json"));
    // old-state still holds the first save's bytes, so the save put a new file in place of the old
    // one.
    EXPECT_EQ(read_file(folders.root() / "old-state"), fixture("default-state.json"));
    // Only the state file remains, so no temporary file is left behind.
    EXPECT_EQ(entries(folders.data()), std::vector<std::string>{"desktop-state.json"});
}

// The prefix of name picks the fault the test sets up; command and expected give the call and its
// exact reply.
struct FolderFault {
    std::string_view name;
    std::string_view command;
    std::string_view expected;
};

class FolderFaults : public testing::TestWithParam<FolderFault> {};

TEST_P(FolderFaults, AnswerTheirTexts) {
    const FolderFault& f = GetParam();
    TemporaryAppFolders folders;
    // Only the save takes arguments; the load is called with none.
    const std::string arguments = f.command == "save_app_state" ? state_argument(minimal) : "";
    // Setting data_error makes the harness fail to resolve the data folder with that text.
    if (f.name.starts_with("unresolved")) folders.data_error = "no home folder";
    if (f.name.starts_with("file_in_place_of_data_folder")) write_file(folders.data(), "x");
    if (f.name.starts_with("folder_in_place_of_state_file")) fs::create_directories(folders.data() / "desktop-state.json");
    // Taken after the fault is set up, so the fault's own file or folder is not counted as
    // something the command left behind.
    const auto entries_before = entries(folders.data());

    const auto reply = call(folders, f.command, arguments);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, f.expected);
    EXPECT_EQ(entries(folders.data()), entries_before) << "a failed command leaves no file behind";
}

// Each fault is tried with both commands, so load and save share the folder checks and their
// texts.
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
