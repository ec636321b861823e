/*
 * Tests export_client, which copies one client's report and saved videos into a new dated folder
 * at a chosen place, and portable_file_name, which makes a title usable as a file name on common
 * disks. Each test builds a fresh workspace in temporary app folders with make_workspace, stores
 * it, then exports: a normal export, a second one the same day, exports to a read-only and a
 * nearly full place, and an unknown client. The name cases run as a table whose rows name their
 * tests.
 */
#include "core/transfer/client_export.hpp"

#include <gtest/gtest.h>

#include "core/calendar_time.hpp"
#include "core/clock.hpp"
#include "small_file_system.hpp"
#include "workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace parlivo::test;
using parlivo::core::DesktopAppState;
using parlivo::core::ScenarioSummary;
using parlivo::transfer::export_client;
using parlivo::transfer::portable_file_name;

// The client's id, also the name of its folder under the patients folder, where add_media puts its
// files.
constexpr std::string_view ana = "6f1c2b4e-8a8d-4f5e-9b7c-1d2e3f4a5b6c";

// Four scenarios, so the report counts done levels out of 4; level 20 gets a record only in the
// failure test.
const std::vector<ScenarioSummary> catalog{
    {3, "Thank You Moment", "You are all set, have a great day!", 1},
    {12, "Favorite Movie", "Do you have a favorite movie?", 2},
    {20, "Do You Need Help", "Do you need any help?", 1},
    {31, "Something You're Good At", "What is something you are really good at?", 3},
};

// Ana ("Ana / Test" as a name a file system would refuse) with two saved videos, one of them
// practised before the other, and a third level whose video lies outside the media root.
DesktopAppState make_workspace(const TemporaryAppFolders& folders) {
    DesktopAppState state;
    state.patients = {client(std::string(ana))};
    state.patients[0].name = "Ana / Test";
    state.progress = {
        saved_level(std::string(ana), 12, add_media(folders, ana, "level-12-composite-200.webm", "video twelve"),
                    add_media(folders, ana, "level-12-composite-poster-200.png", "poster twelve"), "2026-03-02T10:00:00.000Z"),
        saved_level(std::string(ana), 3, add_media(folders, ana, "level-3-composite-100.webm", "video three"),
                    add_media(folders, ana, "level-3-composite-poster-100.png", "poster three"), "2026-03-01T10:00:00.000Z"),
    };
    // Lies in the root, outside the client's media folder, and has no poster, so the export must
    // neither copy it nor stop on it.
    write_file(folders.root() / "secret.webm", "not client media");
    state.progress.push_back(saved_level(std::string(ana), 31, (folders.root() / "secret.webm").string(), "", "2026-03-03T10:00:00.000Z"));
    // export_client takes the folders, not a state, so the workspace has to be on disk before
    // exporting.
    store(folders, state);
    return state;
}

// Today's local date in ISO form, which the export's folder name is expected to end with.
std::string today() { return parlivo::core::iso_date(parlivo::core::local_date(parlivo::core::unix_seconds_now())); }

TEST(ClientExport, CopiesTheSavedVideosUnderReadableNamesBesideTheReport) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    const auto before = files_of(folders.data());
    const fs::path destination = folders.root() / "exports";
    fs::create_directories(destination);

    const auto folder = export_client(folders, ana, catalog, destination, {}, {});
    ASSERT_TRUE(folder) << folder.error().message;
    // "Ana / Test" becomes "Ana - Test", the slash replaced as portable_file_name replaces
    // separators.
    EXPECT_EQ(*folder, destination / ("Ana - Test - " + today()));
    EXPECT_EQ(entries(destination), std::vector<std::string>{"Ana - Test - " + today()});
    // Each media file is named "Video <id> - <title>" with its own extension; level 31's video is
    // absent for lying outside the media root.
    EXPECT_EQ(entries(*folder), (std::vector<std::string>{"Video 12 - Favorite Movie.png", "Video 12 - Favorite Movie.webm",
                                                          "Video 3 - Thank You Moment.png", "Video 3 - Thank You Moment.webm",
                                                          "report.html"}));
    EXPECT_EQ(read_file(*folder / "Video 12 - Favorite Movie.webm"), "video twelve");
    EXPECT_EQ(read_file(*folder / "Video 3 - Thank You Moment.png"), "poster three");

    const std::string report = read_file(*folder / "report.html");
    // Practised in order of practice, each with its poster beside it; the file outside the media
    // root is not copied.
    const auto three = report.find("<h3>Thank You Moment</h3>");
    const auto twelve = report.find("<h3>Favorite Movie</h3>");
    ASSERT_NE(three, std::string::npos);
    ASSERT_NE(twelve, std::string::npos);
    EXPECT_LT(three, twelve);
    EXPECT_NE(report.find("src=\"Video%203%20-%20Thank%20You%20Moment.png\""), std::string::npos);
    EXPECT_NE(report.find("src=\"Video%2012%20-%20Favorite%20Movie.png\""), std::string::npos);
    EXPECT_NE(report.find("The video file was not found on this computer."), std::string::npos);
    // Levels 12, 3 and 31 count as done even though 31's video was not found, out of the four
    // catalogue scenarios.
    EXPECT_NE(report.find("<strong>3</strong> of 4 scenario videos done"), std::string::npos);
    // Exporting changes nothing in the app.
    EXPECT_EQ(files_of(folders.data()), before);
}

TEST(ClientExport, ASecondExportTheSameDayGetsANumberedFolder) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    const fs::path destination = folders.root() / "exports";
    fs::create_directories(destination);
    ASSERT_TRUE(export_client(folders, ana, catalog, destination, {}, {}));
    const auto second = export_client(folders, ana, catalog, destination, {}, {});
    ASSERT_TRUE(second);
    // The first folder's name is taken, so the second gets " (2)" appended instead of reusing it.
    EXPECT_EQ(second->filename(), "Ana - Test - " + today() + " (2)");
}

TEST(ClientExport, ToAPlaceThatCannotTakeItFailsWithItsCauseAndLeavesNoPartialFolder) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    add_media(folders, ana, "level-20-composite-300.webm", std::string(256 * 1024, 'v'));  // more than the full disk takes
    // Re-reads the stored state so level 20's record is added to what make_workspace stored, then
    // stores it again.
    DesktopAppState state = *parlivo::core::read_app_state(folders);
    state.progress.push_back(saved_level(std::string(ana), 20, (folders.patients() / ana / "level-20-composite-300.webm").string(), ""));
    store(folders, state);

    struct Case {
        std::string_view name;
        SmallFileSystem::Kind kind;
        std::string_view message;
    };
    for (const Case& c : {Case{"read_only", SmallFileSystem::Kind::read_only,
                               "Could not export the client: that place cannot be written to (Read-only file system)"},
                          Case{"full", SmallFileSystem::Kind::nearly_full,
                               "Could not export the client: there is not enough free space there (No space left on device)"}}) {
        // Labels any failure with the case name, since both cases run in one test.
        SCOPED_TRACE(c.name);
        const fs::path place = folders.root() / c.name;
        const SmallFileSystem file_system(place, c.kind);
        // A non-empty failure means this machine could not prepare the place; GTEST_SKIP then ends
        // the whole test, including any case not yet run.
        if (!file_system.failure().empty()) GTEST_SKIP() << file_system.failure();
        const auto result = export_client(folders, ana, catalog, place, {}, {});
        ASSERT_FALSE(result);
        // The message gives the cause in plain words, then the system's error text in parentheses.
        EXPECT_EQ(result.error().message, c.message);
        // A failed export leaves nothing behind at the place, not even its dated folder.
        EXPECT_TRUE(entries(place).empty());
    }
}

TEST(ClientExport, OfAClientNoLongerThereSaysSo) {
    const TemporaryAppFolders folders;
    make_workspace(folders);
    // An id absent from the stored client list fails with its own message.
    const auto result = export_client(folders, "someone-else", catalog, folders.root(), {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Could not export the client: the client is not in the client list");
}

// The name labels the instantiated test; text is the input and file_name the expected result.
struct NameCase {
    std::string_view name;
    std::string_view text;
    std::string_view file_name;
};

class PortableFileName : public testing::TestWithParam<NameCase> {};

TEST_P(PortableFileName, KeepsWhatEveryDiskTakes) { EXPECT_EQ(portable_file_name(GetParam().text), GetParam().file_name); }

INSTANTIATE_TEST_SUITE_P(
    Names, PortableFileName,
    testing::Values(NameCase{"plain", "Video 12 - Ask for Help", "Video 12 - Ask for Help"},
                    NameCase{"apostrophe_and_accents", "Something You're Good At · Zoë", "Something You're Good At · Zoë"},
                    NameCase{"separators_and_refused_characters", "a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
                    NameCase{"control_characters", "line\nbreak\ttab", "line-break-tab"},
                    NameCase{"leading_dots_and_trailing_dots_or_spaces", "..hidden. . ", "hidden"},
                    NameCase{"nothing_usable", " . ", ""}),
    case_name<NameCase>);

}  // namespace
