/*
 * Exercises the working media commands through the command harness: naming of new working files,
 * starting a composition with `compose_combined_video`, moving results into a client folder with
 * `save_working_media`, and clearing everything with `discard_working_media`. Each test gets its
 * own `TemporaryAppFolders` and a `RecordedCompositions` that counts cancels and keeps the file
 * set of every started job for the assertions. Working files are always made through
 * `new_working_file`, so they sit in the hidden working folder under the data folder, where the
 * commands look for them.
 */
#include "core/working_media.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "command_harness.hpp"
#include "core/json_writer.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::test::call;
using parlivo::test::entries;
using parlivo::test::read_file;
using parlivo::test::RecordedCompositions;
using parlivo::test::TemporaryAppFolders;
using parlivo::test::write_file;

// Sent as `patientId` in every save request, and the tests expect it as the client folder's name
// under `patients()`.
constexpr std::string_view patient = "0b5e2f52-6c43-4d1e-9a7e-3f1c2d4b5a69";

class WorkingMediaTest : public testing::Test {
protected:
    // The two resource folders exist before each test, so a `../scenario-thumbs/...` name reaches
    // a real sibling folder and is refused by the path rule rather than by absence.
    void SetUp() override {
        fs::create_directories(folders_.resources() / "scenarios");
        fs::create_directories(folders_.resources() / "scenario-thumbs");
    }

    // A working file as the upload or the composer leaves it.
    fs::path working_file(std::string_view stem, std::string_view extension, std::string_view content) {
        const auto path = parlivo::core::new_working_file(folders_, stem, extension);
        EXPECT_TRUE(path.has_value());
        write_file(*path, content);
        return *path;
    }

    [[nodiscard]] fs::path working_folder() const { return folders_.data() / ".working"; }

    // Gives a quoted, escaped JSON string, so any path can go into a request body as it is; the
    // save tests also compare whole reply bodies against it.
    static std::string json_text(std::string_view text) { return parlivo::core::json::quote(text); }

    [[nodiscard]] parlivo::test::Reply compose(std::string_view scenario_file, std::string_view response_path) {
        return call(folders_, compositions_, "compose_combined_video",
                    R"({"scenarioFile":)" + json_text(scenario_file) + R"(,"responsePath":)" + json_text(response_path) + "}");
    }

    // The level is fixed at 3, which is why the saved names are expected to start with `level-3-`.
    [[nodiscard]] parlivo::test::Reply save(std::string_view kind, std::string_view mime_type, const fs::path& working) {
        return call(folders_, compositions_, "save_working_media",
                    R"({"patientId":")" + std::string(patient) + R"(","levelId":3,"kind":")" + std::string(kind) +
                        R"(","mimeType":")" + std::string(mime_type) + R"(","workingPath":)" + json_text(working.string()) + "}");
    }

    TemporaryAppFolders folders_;
    RecordedCompositions compositions_;
};

// Two calls with the same stem and extension must still give distinct names.
TEST_F(WorkingMediaTest, NewFilesGetFreshNamesInAPrivateHiddenFolder) {
    const fs::path first = working_file("combined", "webm", "a");
    const fs::path second = working_file("combined", "webm", "b");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), working_folder());
    // The name is the stem, a dash and 36 lowercase hex digits or dashes (a UUID-shaped token),
    // then the extension.
    EXPECT_TRUE(std::regex_match(first.filename().string(), std::regex("combined-[0-9a-f-]{36}\\.webm")))
        << first.filename();
    // Masking with `perms::all` keeps only the permission bits, so the folder must be exactly
    // owner read, write and execute, 0700.
    EXPECT_EQ(fs::status(working_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(WorkingMediaTest, ComposingStartsOneJobOnTheResponseAndClearsEverythingElse) {
    const fs::path response = working_file("response", "webm", "answer");
    const fs::path earlier_result = working_file("combined", "webm", "old");
    const fs::path earlier_response = working_file("response", "webm", "old answer");

    const auto reply = compose("level7.mp4", response.string());
    ASSERT_TRUE(reply.ok) << reply.body;
    // The first job started through this fixture is numbered 1.
    EXPECT_EQ(reply.body, R"({"job":1})");
    EXPECT_EQ(compositions_.cancels, 1);  // whatever ran before stops first
    ASSERT_EQ(compositions_.started.size(), 1u);
    const auto& files = compositions_.started[0];
    EXPECT_EQ(files.scenario, folders_.resources() / "scenarios" / "level7.mp4");
    EXPECT_EQ(files.response, response);
    EXPECT_EQ(files.video_output.parent_path(), working_folder());
    EXPECT_EQ(files.poster_output.parent_path(), working_folder());
    EXPECT_TRUE(files.video_output.filename().string().starts_with("combined-")) << files.video_output;
    EXPECT_TRUE(files.poster_output.filename().string().starts_with("combined-poster-")) << files.poster_output;
    EXPECT_EQ(files.poster_output.extension(), ".png");
    // Only the chosen response survives: earlier results and earlier responses are deleted when a
    // composition starts.
    EXPECT_EQ(entries(working_folder()), std::vector{response.filename().string()});
    EXPECT_FALSE(fs::exists(earlier_result));
    EXPECT_FALSE(fs::exists(earlier_response));
}

// One refused compose request; `name` becomes the test's name and `expected` is the whole reply
// body.
struct ComposeRefusal {
    std::string_view name;
    std::string_view scenario_file;
    std::string_view response;  // relative to the data folder, or absolute when it starts with "/"
    std::string_view expected;
};

class ComposeRefusals : public WorkingMediaTest, public testing::WithParamInterface<ComposeRefusal> {};

// Names the page cannot have been given: no job starts and nothing is cleared or cancelled.
TEST_P(ComposeRefusals, StartNothing) {
    const ComposeRefusal& refusal = GetParam();
    const fs::path response = working_file("response", "webm", "answer");
    // A real saved client file outside the working folder, plus a symlink to it inside the working
    // folder, so the client-file and link cases point at files that exist.
    write_file(folders_.data() / "patients" / "p" / "level-1-composite-1.webm", "saved");
    fs::create_symlink(folders_.data() / "patients" / "p" / "level-1-composite-1.webm", working_folder() / "link.webm");
    // `RESPONSE` picks the valid working file made above, a leading `/` keeps the text as an
    // absolute path, and anything else, the empty value included, is joined onto the data folder.
    const std::string response_path = refusal.response == "RESPONSE" ? response.string()
                                      : refusal.response.starts_with('/') ? std::string(refusal.response)
                                                                          : (folders_.data() / refusal.response).string();

    const auto reply = compose(refusal.scenario_file, response_path);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, refusal.expected);
    // With no cancel and the response still present, the refusal must come before the clearing
    // step that a successful compose performs.
    EXPECT_TRUE(compositions_.started.empty());
    EXPECT_EQ(compositions_.cancels, 0);
    EXPECT_TRUE(fs::exists(response));
}

constexpr std::string_view unreadable_response = "Could not read the local response video.";
constexpr std::string_view unloadable_scenario = "Could not load the bundled scenario video.";

// The response cases escape via a saved file, `..`, a symlink, a hidden name, the folder itself,
// an absolute path or nothing; the scenario cases pair a valid response with a scenario name that
// leaves the scenarios folder, is absolute, is hidden or is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ComposeRefusals,
    testing::Values(ComposeRefusal{"saved_client_file", "level1.mp4", "patients/p/level-1-composite-1.webm", unreadable_response},
                    ComposeRefusal{"parent_step", "level1.mp4", ".working/../patients/p/level-1-composite-1.webm", unreadable_response},
                    ComposeRefusal{"link_in_working_folder", "level1.mp4", ".working/link.webm", unreadable_response},
                    ComposeRefusal{"hidden_working_file", "level1.mp4", ".working/.response.webm", unreadable_response},
                    ComposeRefusal{"working_folder_itself", "level1.mp4", ".working", unreadable_response},
                    ComposeRefusal{"elsewhere", "level1.mp4", "/etc/hostname", unreadable_response},
                    ComposeRefusal{"empty", "level1.mp4", "", unreadable_response},
                    ComposeRefusal{"scenario_in_another_folder", "../scenario-thumbs/level1.png", "RESPONSE", unloadable_scenario},
                    ComposeRefusal{"scenario_path", "/etc/hostname", "RESPONSE", unloadable_scenario},
                    ComposeRefusal{"hidden_scenario", ".level1.mp4", "RESPONSE", unloadable_scenario},
                    ComposeRefusal{"no_scenario", "", "RESPONSE", unloadable_scenario}),
    parlivo::test::case_name<ComposeRefusal>);

// A plain scenario name is still refused once the scenarios folder itself is gone.
TEST_F(WorkingMediaTest, WithoutTheScenarioFolderNothingStarts) {
    fs::remove_all(folders_.resources() / "scenarios");
    const auto reply = compose("level1.mp4", working_file("response", "webm", "answer").string());
    EXPECT_EQ(reply.body, unloadable_scenario);
    EXPECT_TRUE(compositions_.started.empty());
}

TEST_F(WorkingMediaTest, SavingMovesTheFileIntoTheClientFolderUnderTheUsualName) {
    const fs::path video = working_file("combined", "webm", "combined video");
    const fs::path poster = working_file("combined-poster", "png", "poster");

    // A MIME type with a codecs parameter still yields a `.webm` file.
    const auto saved_video = save("composite", "video/webm;codecs=vp8,opus", video);
    const auto saved_poster = save("composite-poster", "image/png", poster);
    ASSERT_TRUE(saved_video.ok) << saved_video.body;
    ASSERT_TRUE(saved_poster.ok) << saved_poster.body;
    const fs::path client = folders_.patients() / patient;
    const auto names = entries(client);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("level-3-composite-\\d+\\.webm"))) << names[0];
    EXPECT_TRUE(std::regex_match(names[1], std::regex("level-3-composite-poster-\\d+\\.png"))) << names[1];
    // The reply body is the final path inside the client folder, JSON-quoted.
    EXPECT_EQ(saved_video.body, json_text((client / names[0]).string()));
    EXPECT_EQ(saved_poster.body, json_text((client / names[1]).string()));
    EXPECT_EQ(read_file(client / names[0]), "combined video");
    // The content arrives intact and the working folder ends up empty, so the file is moved rather
    // than copied.
    EXPECT_TRUE(entries(working_folder()).empty());
}

TEST_F(WorkingMediaTest, SavingRefusesAPathOutsideTheWorkingFolderAndCreatesNothing) {
    const fs::path elsewhere = folders_.root() / "elsewhere.webm";
    write_file(elsewhere, "not ours");
    const auto reply = save("composite", "video/webm", elsewhere);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Refused to save a file from outside the working media folder.");
    EXPECT_TRUE(fs::exists(elsewhere));
    // The refusal happens before anything is created, not even the patients folder.
    EXPECT_FALSE(fs::exists(folders_.patients()));
}

TEST_F(WorkingMediaTest, SavingFailuresSayWhyAndKeepTheWorkingFile) {
    const fs::path video = working_file("combined", "webm", "combined video");
    // Kinds are matched exactly, so `Composite` with a capital letter is rejected and the working
    // file stays.
    EXPECT_EQ(save("Composite", "video/webm", video).body, "Unsupported patient video kind");
    EXPECT_TRUE(fs::exists(video));

    // A take discarded while its save was on the way.
    fs::remove(video);
    // The system's error text is appended to the failure message.
    EXPECT_EQ(save("composite", "video/webm", video).body, "Could not save recording: No such file or directory");
}

TEST_F(WorkingMediaTest, DiscardingCancelsTheCompositionAndEmptiesTheFolder) {
    working_file("response", "webm", "answer");
    working_file("combined", "webm", "video");
    const auto reply = call(folders_, compositions_, "discard_working_media");
    EXPECT_TRUE(reply.ok);
    // Success returns JSON `null` as its body.
    EXPECT_EQ(reply.body, "null");
    EXPECT_EQ(compositions_.cancels, 1);
    EXPECT_TRUE(entries(working_folder()).empty());

    // Nothing to discard is no fault either.
    fs::remove_all(working_folder());
    EXPECT_TRUE(call(folders_, compositions_, "discard_working_media").ok);
}

}  // namespace
