/*
 * Decides, under the gate's mutex, whether a page command may run now, answering a refusal text or
 * nothing.
 */
#include "core/workspace_gate.hpp"

#include <array>
#include <algorithm>

namespace parlivo::core {
namespace {

// The commands that change the workspace; any of them is refused while a restore runs.
constexpr std::array<std::string_view, 4> workspace_writes{"save_app_state", "save_patient_video", "save_working_media",
                                                           "delete_patient_media_files"};

}  // namespace

std::optional<std::string> WorkspaceGate::refusal(std::string_view command) const {
    const std::lock_guard lock(mutex_);
    const bool writes = std::find(workspace_writes.begin(), workspace_writes.end(), command) != workspace_writes.end();
    // Restoring is checked first, so during a restore save_app_state gets this message rather than
    // the stale-page one.
    if (restoring_ && writes) return "The workspace is being restored from a backup; try again once the restore has finished.";
    if (stale_page_ && command == "save_app_state") return "The workspace was restored from a backup; load it before saving.";
    return std::nullopt;
}

}  // namespace parlivo::core
