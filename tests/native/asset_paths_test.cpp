/*
 * Tests the load_asset_paths command, which searches the resource folder for the bundled scenarios
 * and thumbnails folders, taking the first candidate in each list that exists. On success it makes
 * the patient media folder and answers the three paths as JSON; on failure it answers an error
 * text. first_existing_path and path_to_text are also tested directly.
 */
#include "core/asset_paths.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "core/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

struct LocateCase {
    std::string_view name;
    std::vector<std::string_view> folders;  // made inside the resource folder
    std::vector<std::string_view> files;    // likewise, as regular files
    std::string_view scenarios;             // expected, relative to the resource folder; empty when not found
    std::string_view thumbnails;
};

class Locating : public testing::TestWithParam<LocateCase> {};

TEST_P(Locating, TakesTheFirstCandidateThatExists) {
    const LocateCase& c = GetParam();
    TemporaryAppFolders folders;
    // Folders and regular files are made inside the resource folder before the call, so each case
    // sets up only the candidates it needs.
    for (const auto folder : c.folders) fs::create_directories(folders.resources() / folder);
    for (const auto file : c.files) write_file(folders.resources() / file, "");

    const auto reply = call(folders, "load_asset_paths");
    const std::string resources = folders.resources().string();
    // The scenarios search fails first, so a case missing both reports scenarios, as no_scenarios
    // shows.
    if (c.scenarios.empty()) {
        EXPECT_EQ(reply.body, "Could not locate bundled scenarios inside " + resources);
    } else if (c.thumbnails.empty()) {
        EXPECT_EQ(reply.body, "Could not locate bundled thumbnails inside " + resources);
    } else {
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.body, R"({"scenariosDir":")" + resources + "/" + std::string(c.scenarios) +
                                  R"(","thumbnailsDir":")" + resources + "/" + std::string(c.thumbnails) +
                                  R"(","patientsDir":")" + folders.patients().string() + "\"}");
    }
    // Only a successful search goes on to make the media root.
    EXPECT_EQ(fs::is_directory(folders.patients()), reply.ok);
}

// first_wins makes two candidates of each kind and expects the earlier one in the search order;
// regular_files_count shows a plain file is enough to count as existing.
INSTANTIATE_TEST_SUITE_P(
    Table, Locating,
    testing::Values(
        LocateCase{"last_candidates", {"scenarios", "scenario-thumbs"}, {}, "scenarios", "scenario-thumbs"},
        LocateCase{"first_wins",
                   {"public/assets/scenarios", "scenarios", "_up_/_up_/public/assets/scenario-thumbs", "scenario-thumbs"},
                   {},
                   "public/assets/scenarios",
                   "_up_/_up_/public/assets/scenario-thumbs"},
        LocateCase{"regular_files_count", {}, {"scenarios", "scenario-thumbs"}, "scenarios", "scenario-thumbs"},
        LocateCase{"no_scenarios", {"scenario-thumbs"}, {}, "", ""},
        LocateCase{"no_thumbnails", {"public/assets/scenarios"}, {}, "public/assets/scenarios", ""}),
    parlivo::test::case_name<LocateCase>);

// The first candidate is a link to a path that does not exist, so it does not count and the
// second, a link to a real folder, is taken; an empty list gives no result.
TEST(AssetPaths, CandidatesAreLookedUpThroughSymbolicLinks) {
    TemporaryAppFolders folders;
    fs::create_directories(folders.root() / "media");
    fs::create_directory_symlink(folders.root() / "media", folders.resources() / "scenarios");
    fs::create_symlink(folders.root() / "nowhere", folders.resources() / "scenario-thumbs");
    const std::array<fs::path, 2> candidates{folders.resources() / "scenario-thumbs", folders.resources() / "scenarios"};
    EXPECT_EQ(parlivo::core::first_existing_path(candidates), folders.resources() / "scenarios");
    EXPECT_EQ(parlivo::core::first_existing_path({}), std::nullopt);
}

// The faults are tried in turn, each cleared before the next, so every error text is reached once
// the step before it succeeds.
TEST(AssetPaths, FolderFaultsAnswerTheirTexts) {
    TemporaryAppFolders folders;
    folders.resource_error = "no bundle";
    EXPECT_EQ(call(folders, "load_asset_paths").body, "Could not resolve resource directory: no bundle");

    folders.resource_error.reset();
    fs::create_directories(folders.resources() / "scenarios");
    fs::create_directories(folders.resources() / "scenario-thumbs");
    folders.data_error = "no home folder";
    EXPECT_EQ(call(folders, "load_asset_paths").body, "Could not resolve app data directory: no home folder");

    folders.data_error.reset();
    // A file at the media root's path makes creating that folder fail with the system's Not a
    // directory text.
    write_file(folders.patients(), "a file where the media root belongs");
    EXPECT_EQ(call(folders, "load_asset_paths").body, "Could not create patient media directory: Not a directory");
}

// The valid two-byte sequence is kept; 0xFF and the lone 0xC3 before a slash are each replaced
// with U+FFFD, encoded as EF BF BD.
TEST(AssetPaths, PathTextReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(parlivo::core::path_to_text("/m\xC3\xA9" "dia/\xFF\xC3/x"), "/m\xC3\xA9" "dia/\xEF\xBF\xBD\xEF\xBF\xBD/x");
}

}  // namespace
