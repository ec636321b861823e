/*
 * Checks saving, ensuring and deleting patient media, both through the command harness and through
 * the direct functions. save_patient_video decodes Base64 data and makes the client folder under
 * the patient media root. It writes a file named from the level, the kind, the time in seconds and
 * an extension chosen from the MIME type. PatientMediaWriter does the same from pieces of an
 * upload. Client ids must be one plain name and are refused before any folder is made. Deletion
 * handles paths in order, deletes only regular files that resolve below the media root, and stops
 * at the first fault.
 */
#include "core/patient_media.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "command_harness.hpp"
#include "core/clock.hpp"
#include "core/json_writer.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::entries;
using parlivo::test::read_file;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// Builds the save command's JSON arguments. The level is inserted unquoted so that rows can pass
// negative numbers as JSON numbers.
std::string save_arguments(std::string_view patient_id, std::string_view level, std::string_view kind,
                           std::string_view mime_type, std::string_view base64) {
    using parlivo::core::json::quote;
    return "{\"patientId\":" + quote(patient_id) + ",\"levelId\":" + std::string(level) + ",\"kind\":" + quote(kind) +
           ",\"mimeType\":" + quote(mime_type) + ",\"base64Data\":" + quote(base64) + "}";
}

struct SaveCase {
    std::string_view name;
    std::string_view level;
    std::string_view kind;
    std::string_view mime_type;
    std::string_view base64;
    std::string_view expected;  // file name pattern with S for the seconds, or the error text
    bool saves = true;
};

class Saving : public testing::TestWithParam<SaveCase> {};

TEST_P(Saving, NamesTheFileOrRefusesWithoutWritingOne) {
    const SaveCase& c = GetParam();
    TemporaryAppFolders folders;
    // The seconds in the saved name must lie between this reading and the one taken after the
    // call.
    const auto before = parlivo::core::unix_seconds_now();
    const auto reply = call(folders, "save_patient_video", save_arguments("p1", c.level, c.kind, c.mime_type, c.base64));
    const auto after = parlivo::core::unix_seconds_now();
    const fs::path folder = folders.patients() / "p1";
    // The client folder is made before the kind and the data are checked, and stays.
    ASSERT_TRUE(fs::is_directory(folder));

    if (!c.saves) {
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.body, c.expected);
        // A refused save leaves the client folder empty, with neither a final nor a temporary
        // file.
        EXPECT_TRUE(entries(folder).empty());
        return;
    }
    ASSERT_TRUE(reply.ok) << reply.body;
    const auto names = entries(folder);
    ASSERT_EQ(names.size(), 1U);
    std::smatch match;
    // The single S becomes a captured run of digits, so match[1] holds the seconds.
    const std::string pattern = std::regex_replace(std::string(c.expected), std::regex("S"), "([0-9]+)");
    ASSERT_TRUE(std::regex_match(names[0], match, std::regex(pattern))) << names[0];
    const auto seconds = std::stoll(match[1].str());
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // The reply body is the saved file's full path as a JSON string.
    EXPECT_EQ(reply.body, parlivo::core::json::quote((folder / names[0]).string()));
}

// Rows show the extension is chosen by an exact, case-sensitive match on the whole MIME type, so
// video/mp4;codecs=avc1 and Image/PNG both fall back to .webm. A negative level gives a double
// hyphen, as in level--4. Empty data still saves a file. The kind is matched case-sensitively, and
// Base64 must be padded and free of line breaks.
INSTANTIATE_TEST_SUITE_P(
    Table, Saving,
    testing::Values(
        SaveCase{"mp4", "3", "composite", "video/mp4", "AAEC", "level-3-composite-S\\.mp4"},
        SaveCase{"type_with_parameters", "3", "composite", "video/mp4;codecs=avc1", "AAEC", "level-3-composite-S\\.webm"},
        SaveCase{"vp8_webm", "12", "composite", "video/webm;codecs=vp8,opus", "AAEC", "level-12-composite-S\\.webm"},
        SaveCase{"poster", "12", "composite-poster", "image/png", "AAEC", "level-12-composite-poster-S\\.png"},
        SaveCase{"quicktime_recording", "0", "recording", "video/quicktime", "AAEC", "level-0-recording-S\\.mov"},
        SaveCase{"jpeg_negative_level", "-4", "recording", "image/jpeg", "AAEC", "level--4-recording-S\\.jpg"},
        SaveCase{"type_in_other_case", "1", "composite-poster", "Image/PNG", "AAEC", "level-1-composite-poster-S\\.webm"},
        SaveCase{"empty_data", "1", "composite", "video/mp4", "", "level-1-composite-S\\.mp4"},
        SaveCase{"kind_in_other_case", "1", "Composite", "video/mp4", "AAEC", "Unsupported patient video kind", false},
        SaveCase{"unpadded_data", "1", "composite", "video/mp4", "QQ",
                 "Could not decode recording data: invalid length 2: Base64 text is padded with '=' to a multiple of 4", false},
        SaveCase{"line_break_in_data", "1", "composite", "video/mp4", "AAEC\nAAEC",
                 "Could not decode recording data: invalid character 0x0A at offset 4", false}),
    parlivo::test::case_name<SaveCase>);

TEST(PatientMedia, SavedFileHoldsTheDecodedBytes) {
    TemporaryAppFolders folders;
    const auto reply = call(folders, "save_patient_video", save_arguments("p1", "7", "composite", "video/mp4", "AP8Q/w=="));
    ASSERT_TRUE(reply.ok) << reply.body;
    const auto names = entries(folders.patients() / "p1");
    ASSERT_EQ(names.size(), 1U);
    // The expected bytes include a NUL, so the string is built with an explicit length to keep it.
    EXPECT_EQ(read_file(folders.patients() / "p1" / names[0]), std::string("\x00\xff\x10\xff", 4));
}

// The moment of the saves below, so that two of them fall in the same second for sure.
constexpr std::int64_t saved_at = 1'772'445'600;
// A fixed request used by the direct-call tests; saved at saved_at, its file name is known in
// advance.
const parlivo::core::PatientMediaFile composite_mp4{"p1", 1, "composite", "video/mp4"};

// A write that fails leaves nothing under the final name and no temporary file either.
TEST(PatientMedia, FailedWriteLeavesNoFileBehind) {
    TemporaryAppFolders folders;
    const fs::path folder = folders.patients() / "p1";
    // A folder is made under the exact name the save will choose, so the final step fails with Is
    // a directory.
    fs::create_directories(folder / "level-1-composite-1772445600.mp4");
    const auto names_before = entries(folder);

    const auto saved = parlivo::core::save_patient_video(folders, composite_mp4, "AAEC", saved_at);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not save recording: Is a directory");
    // The entry list matches the one taken before the save, so the temporary file was removed too.
    EXPECT_EQ(entries(folder), names_before);
}

TEST(PatientMedia, SameSecondSaveReplacesTheEarlierFile) {
    TemporaryAppFolders folders;
    const auto first = parlivo::core::save_patient_video(folders, composite_mp4, "AAEC", saved_at);
    // Both saves use the same second, so the second file takes the same name and replaces the
    // first rather than failing.
    const auto second = parlivo::core::save_patient_video(folders, composite_mp4, "QUJD", saved_at);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, folders.patients() / "p1" / "level-1-composite-1772445600.mp4");
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(entries(folders.patients() / "p1"), std::vector<std::string>{"level-1-composite-1772445600.mp4"});
    // The remaining file holds the second save's decoded data.
    EXPECT_EQ(read_file(*second), "ABC");
}

TEST(PatientMedia, EnsureMakesRootAndClientFolderAndAnswersTheSamePathAgain) {
    TemporaryAppFolders folders;
    const auto first = call(folders, "ensure_patient_media_directory", R"({"patientId":"0b5e2f52-6c43"})");
    ASSERT_TRUE(first.ok) << first.body;
    EXPECT_EQ(first.body, parlivo::core::json::quote((folders.patients() / "0b5e2f52-6c43").string()));
    EXPECT_TRUE(fs::is_directory(folders.patients() / "0b5e2f52-6c43"));
    // The second call finds the folder already there and answers the same quoted path.
    EXPECT_EQ(call(folders, "ensure_patient_media_directory", R"({"patientId":"0b5e2f52-6c43"})").body, first.body);
}

TEST(PatientMedia, RefusesClientIdsThatAreNotOnePlainNameBeforeMakingAnyFolder) {
    using namespace std::string_view_literals;
    // The list covers the empty id, dot names, both kinds of separator, a leading slash and an
    // embedded NUL; the sv literals keep the NUL inside a\0b.
    for (const std::string_view id : {""sv, "."sv, ".."sv, "a/b"sv, "../x"sv, "/abs"sv, "a\\b"sv, "a\0b"sv}) {
        TemporaryAppFolders folders;
        const std::string id_json = parlivo::core::json::quote(id);
        const auto ensured = call(folders, "ensure_patient_media_directory", "{\"patientId\":" + id_json + "}");
        const auto saved = call(folders, "save_patient_video", save_arguments(id, "1", "composite", "video/mp4", "AAEC"));
        EXPECT_EQ(ensured.body, "Unsupported patient id") << id_json;
        EXPECT_EQ(saved.body, "Unsupported patient id") << id_json;
        // The media root lies under the data folder, so the absence of that folder shows no folder
        // was made for any refused id.
        EXPECT_FALSE(fs::exists(folders.root() / "data")) << id_json;
    }
}

TEST(PatientMedia, FolderFaultsAnswerTheirTexts) {
    TemporaryAppFolders folders;
    // With data_error set, each of the three commands answers with the text of the resolution
    // fault.
    folders.data_error = "no home folder";
    for (const auto command : {"ensure_patient_media_directory", "save_patient_video", "delete_patient_media_files"}) {
        // The paths array is inserted right after the opening brace, so the same arguments also
        // suit the delete command.
        const std::string arguments = save_arguments("p1", "1", "composite", "video/mp4", "").insert(1, R"("paths":[],)");
        EXPECT_EQ(call(folders, command, arguments).body, "Could not resolve app data directory: no home folder") << command;
    }
    folders.data_error.reset();
    // A regular file where the client folder belongs makes folder creation fail for both ensure
    // and save.
    write_file(folders.patients() / "p1", "a file where the client folder belongs");
    EXPECT_TRUE(call(folders, "ensure_patient_media_directory", R"({"patientId":"p1"})")
                    .body.starts_with("Could not create patient-specific media directory: "));
    EXPECT_TRUE(call(folders, "save_patient_video", save_arguments("p1", "1", "composite", "video/mp4", ""))
                    .body.starts_with("Could not create patient-specific media directory: "));
}

struct DeleteCase {
    std::string_view name;
    std::vector<std::string_view> paths;  // relative to the temporary root
    std::string_view expected;
    std::vector<std::string_view> removed;
};

class Deleting : public testing::TestWithParam<DeleteCase> {};

// data/app/patients/p1/a.webm, p1/b.png, p2/c.webm, p1/out -> outside/secret.txt, p1/gone -> nowhere,
// outside/secret.txt, and data/app/patients-old/x.webm beside the media root.
TEST_P(Deleting, IsConfinedToTheMediaRoot) {
    const DeleteCase& c = GetParam();
    TemporaryAppFolders folders;
    const std::vector<std::string> files{"data/app/patients/p1/a.webm", "data/app/patients/p1/b.png",
                                         "data/app/patients/p2/c.webm", "outside/secret.txt",
                                         "data/app/patients-old/x.webm"};
    for (const auto& file : files) write_file(folders.root() / file, file);
    // A link inside p1 that leads outside the root; it must be refused and left in place.
    fs::create_symlink(folders.root() / "outside/secret.txt", folders.patients() / "p1/out");
    // A dangling link, which the delete command skips like a missing file.
    fs::create_symlink(folders.root() / "nowhere", folders.patients() / "p1/gone");

    std::string arguments = "{\"paths\":[";
    for (const auto path : c.paths) {
        if (arguments.back() != '[') arguments += ',';
        // Each listed path is made absolute under the test root and quoted as JSON.
        arguments += parlivo::core::json::quote(folders.root().string() + "/" + std::string(path));
    }
    arguments += "]}";

    const auto reply = call(folders, "delete_patient_media_files", arguments);
    // A successful delete answers the JSON null; any other expected text is a refusal or a fault.
    EXPECT_EQ(reply.ok, c.expected == "null");
    // starts_with lets a fault text carry further detail after the expected prefix.
    EXPECT_TRUE(reply.body.starts_with(c.expected)) << reply.body;
    for (const auto& file : files) {
        // Each fixture file not listed as removed must still exist after the call.
        const bool removed = std::ranges::find(c.removed, std::string_view(file)) != c.removed.end();
        EXPECT_EQ(fs::exists(folders.root() / file), !removed) << file;
    }
    EXPECT_TRUE(fs::is_symlink(folders.patients() / "p1/out"));
    EXPECT_TRUE(fs::is_directory(folders.patients() / "p1")) << "folders are never removed";
}

constexpr std::string_view refused = "Refused to delete a file outside the patient media directory.";

// Rows show that paths are handled in order and that the first fault stops the rest. a.webm listed
// before the refused entry is gone while b.png after it stays, and a.webm listed after the p2
// folder stays. A .. that stays below the root is accepted, while a sibling folder sharing the
// root's name as a prefix lies outside.
INSTANTIATE_TEST_SUITE_P(
    Table, Deleting,
    testing::Values(
        DeleteCase{"empty_list", {}, "null", {}},
        DeleteCase{"missing_and_dangling_paths_are_skipped", {"data/app/patients/p1/none.webm", "data/app/patients/p1/gone"}, "null", {}},
        DeleteCase{"any_client_folder", {"data/app/patients/p1/a.webm", "data/app/patients/p2/c.webm"}, "null",
                   {"data/app/patients/p1/a.webm", "data/app/patients/p2/c.webm"}},
        DeleteCase{"dot_dot_that_stays_inside", {"data/app/patients/p1/../p2/c.webm"}, "null", {"data/app/patients/p2/c.webm"}},
        DeleteCase{"file_outside", {"outside/secret.txt"}, refused, {}},
        DeleteCase{"link_inside_pointing_outside", {"data/app/patients/p1/out"}, refused, {}},
        DeleteCase{"sibling_folder_sharing_the_prefix", {"data/app/patients-old/x.webm"}, refused, {}},
        DeleteCase{"dot_dot_that_leaves", {"data/app/patients/../patients-old/x.webm"}, refused, {}},
        DeleteCase{"second_entry_refused",
                   {"data/app/patients/p1/a.webm", "outside/secret.txt", "data/app/patients/p1/b.png"}, refused,
                   {"data/app/patients/p1/a.webm"}},
        DeleteCase{"media_root_itself", {"data/app/patients"}, "Could not delete saved media file: Is a directory", {}},
        DeleteCase{"client_folder", {"data/app/patients/p2", "data/app/patients/p1/a.webm"},
                   "Could not delete saved media file: Is a directory", {}}),
    parlivo::test::case_name<DeleteCase>);

}  // namespace

// The writer behind the save command, fed in pieces as an upload body arrives.
TEST(PatientMediaWriter, JoinsThePiecesIntoOneFileAndLeavesNothingWhenDropped) {
    TemporaryAppFolders folders;
    const parlivo::core::PatientMediaFile file{"p1", 4, "composite", "video/webm"};
    const fs::path folder = folders.patients() / "p1";
    {
        // The writer opened in this block is destroyed without finish, which must leave the client
        // folder empty.
        auto dropped = parlivo::core::PatientMediaWriter::open(folders, file, saved_at);
        ASSERT_TRUE(dropped) << dropped.error();
        dropped->write("half a body");
    }
    EXPECT_TRUE(entries(folder).empty());

    auto writer = parlivo::core::PatientMediaWriter::open(folders, file, saved_at);
    ASSERT_TRUE(writer) << writer.error();
    // An empty piece and one holding a NUL show that pieces are appended as raw bytes.
    for (const std::string_view piece : {std::string_view("ab"), std::string_view(), std::string_view("\0c", 2)}) writer->write(piece);
    // finish is called on an rvalue, so the writer is used up by it.
    const auto path = std::move(*writer).finish();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->parent_path(), folder);
    // The name carries saved_at, not the current time.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"level-4-composite-1772445600.webm"});
    EXPECT_EQ(read_file(*path), std::string("ab\0c", 4));
}

TEST(PatientMediaWriter, RefusesWhatTheSaveCommandRefuses) {
    TemporaryAppFolders folders;
    // The writer checks the client id and the kind itself, with the same texts as the save
    // command.
    EXPECT_EQ(parlivo::core::PatientMediaWriter::open(folders, {"../p1", 1, "composite", "video/mp4"}, saved_at).error(),
              "Unsupported patient id");
    EXPECT_EQ(parlivo::core::PatientMediaWriter::open(folders, {"p1", 1, "poster", "image/png"}, saved_at).error(),
              "Unsupported patient video kind");
}
