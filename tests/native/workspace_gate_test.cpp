/*
 * Checks `WorkspaceGate`, which decides by command name whether a command may run: `refusal`
 * yields no value to let it run, or the message to send back. While a restore runs, write commands
 * get the restoring message and reads pass. After a restore that changed the workspace,
 * `save_app_state` alone is refused until `state_loaded` is called again; a restore that changed
 * nothing refuses no save.
 */
#include "core/workspace_gate.hpp"

#include <gtest/gtest.h>

namespace {

using parlivo::core::WorkspaceGate;

constexpr std::string_view restoring = "The workspace is being restored from a backup; try again once the restore has finished.";
constexpr std::string_view restored = "The workspace was restored from a backup; load it before saving.";

// Maps "no refusal" to the word `runs`, so every outcome compares as a single string.
std::string refusal(const WorkspaceGate& gate, std::string_view command) { return gate.refusal(command).value_or("runs"); }

TEST(WorkspaceGate, HoldsBackWritesWhileARestoreRunsAndStaleSavesUntilThePageHasLoaded) {
    WorkspaceGate gate;
    EXPECT_EQ(refusal(gate, "save_app_state"), "runs");

    gate.restore_started();
    for (const auto command : {"save_app_state", "save_patient_video", "save_working_media", "delete_patient_media_files"}) {
        EXPECT_EQ(refusal(gate, command), restoring) << command;
    }
    EXPECT_EQ(refusal(gate, "load_app_state"), "runs");
    EXPECT_EQ(refusal(gate, "ensure_patient_media_directory"), "runs");
    gate.state_loaded();  // a load while the restore runs still sees the old state
    gate.restore_finished(true);

    EXPECT_EQ(refusal(gate, "save_app_state"), restored);
    // Only app state saves wait for a reload; media saves go ahead straight after the restore.
    EXPECT_EQ(refusal(gate, "save_patient_video"), "runs");
    gate.state_loaded();
    EXPECT_EQ(refusal(gate, "save_app_state"), "runs");
}

TEST(WorkspaceGate, ARestoreThatChangedNothingLeavesThePagesStateCurrent) {
    WorkspaceGate gate;
    gate.restore_started();
    gate.restore_finished(false);
    EXPECT_EQ(refusal(gate, "save_app_state"), "runs");
}

}  // namespace
