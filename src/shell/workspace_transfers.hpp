#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/app_folders.hpp"
#include "core/command_dispatcher.hpp"
#include "core/transfer/transfer_outcome.hpp"
#include "core/workspace_gate.hpp"
#include "shell/background_jobs.hpp"
#include "shell/file_dialogs.hpp"

namespace parlivo::shell {

// The page's commands for export, backup and restore (transfer_commands.hpp lists them). Each of
// the first three asks the clinician for a place in the desktop's dialog and answers once the
// dialog has: null when it was cancelled, else {job}, the background job whose progress and end
// the page then hears of as every job's. One at a time. The gate it keeps holds back the page's
// writes while a restore replaces the workspace, and its stale state until it has loaded the new
// one.
class WorkspaceTransfers {
public:
    // `dialog_parent` gives the window the dialogs belong to, or null before there is one.
    WorkspaceTransfers(const core::AppFolders& folders, BackgroundJobs& jobs, std::function<GtkWindow*()> dialog_parent);
    WorkspaceTransfers(const WorkspaceTransfers&) = delete;
    WorkspaceTransfers& operator=(const WorkspaceTransfers&) = delete;
    // Stops a job still running and waits for it: its thread uses this object.
    ~WorkspaceTransfers();

    // Starts the named transfer command, which answers through `respond` once, maybe later;
    // false when the name is not one of them.
    bool start(std::string_view name, std::string_view arguments_json, const core::CommandResponder& respond);

    [[nodiscard]] const core::WorkspaceGate& gate() const noexcept { return gate_; }
    // The page has been handed the state on disk.
    void note_state_loaded() noexcept { gate_.state_loaded(); }

private:
    // The work of a job on its own thread: it reports its progress, stops early when asked, and
    // answers how to report its end, which follows once the transfer counts as over.
    using Ending = std::function<void(const JobReporter& reporter)>;
    using Work = std::function<Ending(const transfer::TransferProgress& progress, std::stop_token stop)>;

    void export_client(std::string_view arguments_json, const core::CommandResponder& respond);
    void back_up_workspace(const core::CommandResponder& respond);
    void choose_backup(const core::CommandResponder& respond);
    void restore_backup(std::string_view arguments_json, const core::CommandResponder& respond);

    // Asks for a place, then runs the work made for it; a cancelled dialog answers null.
    void ask_then_run(FileDialog dialog, const std::string& suggested_name,
                      std::function<Work(const std::filesystem::path&)> work_on, const core::CommandResponder& respond);
    // Starts `work` as the one transfer job and answers its number.
    void run(Work work, const core::CommandResponder& respond);

    const core::AppFolders& folders_;
    BackgroundJobs& jobs_;
    std::function<GtkWindow*()> dialog_parent_;
    core::WorkspaceGate gate_;
    // From the dialog to the job's end; the job's thread clears it.
    std::atomic<bool> busy_ = false;
    std::optional<JobId> job_;
    std::optional<std::pair<std::string, std::filesystem::path>> chosen_backup_;  // its name for the page, its path
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);                  // for dialogs answered after we are gone
};

}  // namespace parlivo::shell
