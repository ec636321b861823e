/*
 * Drives dispatch_command through the shared harness and checks its contract with the shell.
 * Unknown names stay unhandled and get no reply. Argument faults are refused with a message naming
 * the key and the command, before any folder is created. A table pins each fault's message, and a
 * final test shows that extra keys, JSON escapes and the smallest 64-bit level are accepted.
 */
#include "core/command_dispatcher.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace {

using parlivo::test::call;
using parlivo::test::TemporaryAppFolders;

TEST(CommandDispatcher, LeavesUnknownNamesToTheShell) {
    TemporaryAppFolders folders;
    // Matching is exact, so a different letter case, a trailing space, the empty name and an
    // unknown command all stay with the shell.
    for (const std::string_view name : {"Load_App_State", "LOAD_APP_STATE", "load_app_state ", "", "open_window"}) {
        bool responded = false;
        parlivo::test::RecordedCompositions compositions;
        const bool handled =
            parlivo::core::dispatch_command({name, "{}", folders, compositions, folders.state_guard}, [&](auto) { responded = true; });
        EXPECT_FALSE(handled) << name;
        EXPECT_FALSE(responded) << name;
    }
    // An unhandled name must not even create the data folder.
    EXPECT_FALSE(std::filesystem::exists(folders.data()));
}

struct ArgumentFault {
    std::string_view name;
    std::string_view command;
    std::string_view arguments;
    // `expected_start` must open the reply, while `expected_detail` may appear anywhere in it.
    std::string_view expected_start;  // the text names the key and the command
    std::string_view expected_detail;
};

class ArgumentFaults : public testing::TestWithParam<ArgumentFault> {};

// A refused argument ends the request before the body runs: not even the data folder appears.
TEST_P(ArgumentFaults, AreRefusedBeforeAnythingIsTouched) {
    const ArgumentFault& fault = GetParam();
    TemporaryAppFolders folders;
    // call fails the test unless the command was handled and replied.
    const auto reply = call(folders, fault.command, fault.arguments);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.body.starts_with(fault.expected_start)) << reply.body;
    EXPECT_NE(reply.body.find(fault.expected_detail), std::string::npos) << reply.body;
    // Checks the parent of data() too, so not even the intermediate folder may exist.
    EXPECT_FALSE(std::filesystem::exists(folders.root() / "data")) << reply.body;
}

// Message prefix shared by every levelId row below.
constexpr std::string_view video_error = "invalid args `levelId` for command `save_patient_video`: ";

// Integers must be written without a fraction or exponent, even 3.0, and must fit in signed 64
// bits. Empty argument text reads as an object with no keys. Faults inside one key's value name
// that key, with line and column for `state`. Faults in the whole text, such as bad UTF-8,
// truncation, a duplicate top-level key or a non-object, name only the command.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentFaults,
    testing::Values(
        ArgumentFault{"missing_kind", "save_patient_video", R"({"patientId":"p","levelId":3,"mimeType":"video/mp4","base64Data":""})",
                      "invalid args `kind` for command `save_patient_video`: ", "missing key"},
        ArgumentFault{"level_with_fraction_zero", "save_patient_video", R"({"patientId":"p","levelId":3.0,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "found number `3.0` with a fraction or exponent, expected integer"},
        ArgumentFault{"level_with_fraction", "save_patient_video", R"({"patientId":"p","levelId":3.5,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "`3.5`"},
        ArgumentFault{"level_with_exponent", "save_patient_video", R"({"patientId":"p","levelId":4e0,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "`4e0`"},
        ArgumentFault{"level_as_string", "save_patient_video", R"({"patientId":"p","levelId":"3","kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "found string, expected integer"},
        ArgumentFault{"level_null", "save_patient_video", R"({"patientId":"p","levelId":null,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "found null, expected integer"},
        ArgumentFault{"level_above_int64", "save_patient_video",
                      R"({"patientId":"p","levelId":9223372036854775808,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "outside the signed 64-bit range"},
        ArgumentFault{"level_below_int64", "save_patient_video",
                      R"({"patientId":"p","levelId":-9223372036854775809,"kind":"composite","mimeType":"m","base64Data":""})",
                      video_error, "outside the signed 64-bit range"},
        // Arguments are decoded in table order: the first fault is the one reported.
        ArgumentFault{"first_fault_in_table_order", "save_patient_video", R"({"levelId":"x","kind":7})",
                      "invalid args `patientId` for command `save_patient_video`: ", "missing key"},
        ArgumentFault{"data_null", "save_patient_video", R"({"patientId":"p","levelId":1,"kind":"composite","mimeType":"m","base64Data":null})",
                      "invalid args `base64Data` for command `save_patient_video`: ", "found null, expected string"},
        ArgumentFault{"patient_id_number", "ensure_patient_media_directory", R"({"patientId":5})",
                      "invalid args `patientId` for command `ensure_patient_media_directory`: ", "found number, expected string"},
        ArgumentFault{"no_argument_object", "ensure_patient_media_directory", "",
                      "invalid args `patientId` for command `ensure_patient_media_directory`: ", "missing key"},
        ArgumentFault{"paths_null", "delete_patient_media_files", R"({"paths":null})",
                      "invalid args `paths` for command `delete_patient_media_files`: ", "found null, expected array"},
        ArgumentFault{"paths_element_number", "delete_patient_media_files", R"({"paths":["/a",1]})",
                      "invalid args `paths` for command `delete_patient_media_files`: ", "found number, expected string"},
        ArgumentFault{"state_missing_progress", "save_app_state", R"({"state":{"patients":[]}})",
                      "invalid args `state` for command `save_app_state`: ", "missing key `progress` at line 1 column 24"},
        ArgumentFault{"state_duplicate_key", "save_app_state", R"({"state":{"patients":[],"progress":[],"patients":[]}})",
                      "invalid args `state` for command `save_app_state`: ", "duplicate key `patients`"},
        // An argument text that is not one sound object names no key.
        ArgumentFault{"invalid_utf8", "save_app_state", "{\"state\":{\"patients\":[],\"progress\":[],\"activePatientId\":\"\xC3(\"}}",
                      "invalid args for command `save_app_state`: ", "invalid UTF-8 in a string"},
        ArgumentFault{"unfinished_text", "save_app_state", R"({"state":{})", "invalid args for command `save_app_state`: ",
                      "unexpected end of input"},
        ArgumentFault{"duplicate_argument", "ensure_patient_media_directory", R"({"patientId":"a","patientId":"b"})",
                      "invalid args for command `ensure_patient_media_directory`: ", "duplicate key `patientId`"},
        ArgumentFault{"no_response_path", "compose_combined_video", R"({"scenarioFile":"level1.mp4"})",
                      "invalid args `responsePath` for command `compose_combined_video`: ", "missing key"},
        ArgumentFault{"working_path_number", "save_working_media",
                      R"({"patientId":"p","levelId":1,"kind":"composite","mimeType":"m","workingPath":1})",
                      "invalid args `workingPath` for command `save_working_media`: ", "found number, expected string"},
        ArgumentFault{"not_an_object", "delete_patient_media_files", "[]", "invalid args for command `delete_patient_media_files`: ",
                      "found array, expected object"}),
    parlivo::test::case_name<ArgumentFault>);

TEST(CommandDispatcher, AcceptsIntegerLevelsExtraKeysAndEscapedTexts) {
    TemporaryAppFolders folders;
    const auto reply = call(folders, "save_patient_video",
                            R"({"extra":{"nested":[1,2.5,null]},"patientId":"p\u0031","levelId":-9223372036854775808,)"
                            R"("kind":"compo\u0073ite","mimeType":"video\/mp4","base64Data":"QQ=="})");
    ASSERT_TRUE(reply.ok) << reply.body;
    // The decoded patient id names the folder, so finding "p1" proves the escape was applied.
    const auto folder = folders.patients() / "p1";
    EXPECT_EQ(parlivo::test::entries(folder).size(), 1U);
    // The reply is a JSON string holding the saved path. The level's minus sign follows the
    // separator dash, hence the double dash.
    EXPECT_TRUE(reply.body.starts_with("\"" + (folder / "level--9223372036854775808-composite-").string())) << reply.body;
    EXPECT_TRUE(reply.body.ends_with(".mp4\"")) << reply.body;
}

}  // namespace
