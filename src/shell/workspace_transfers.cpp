/*
 * Handles the page's transfer commands (export a client, back up, choose a backup, restore,
 * cancel) and allows only one at a time through busy_. Export, backup and choose first ask for a
 * path with a native file dialog and then run; restore runs at once on the archive chosen earlier,
 * matched by a random tag. Each work runs on a jthread started through BackgroundJobs and returns
 * an Ending that reports to the job's reporter. busy_ is set when a dialog opens or a job starts,
 * and cleared when the dialog is dismissed or the work returns. alive_ lets late dialog callbacks
 * see that this object is gone.
 */
#include "shell/workspace_transfers.hpp"

#include <thread>

#include "core/clock.hpp"
#include "core/os.hpp"
#include "core/transfer/client_export.hpp"
#include "core/transfer/transfer_commands.hpp"

namespace parlivo::shell {
namespace {

namespace fs = std::filesystem;

core::CommandReply failure(std::string text) { return {false, std::move(text)}; }
core::CommandReply success(std::string body) { return {true, std::move(body)}; }

constexpr std::string_view busy_text = "Another export, backup or restore is still under way.";

// How to report a transfer's end: its value as JSON text, or why it did not finish.
template <typename Value, typename Render>
std::function<void(const JobReporter&)> ending(std::expected<Value, transfer::TransferFailure> outcome, Render render) {
    // The returned function runs on the worker thread once the work has finished; transfer
    // failures carry no cause.
    return [outcome = std::move(outcome), render = std::move(render)](const JobReporter& reporter) {
        if (outcome) {
            reporter.succeeded(render(*outcome));
        } else if (outcome.error().cancelled) {
            reporter.cancelled();
        } else {
            reporter.failed(outcome.error().message, {});
        }
    };
}

}  // namespace

WorkspaceTransfers::WorkspaceTransfers(const core::AppFolders& folders, BackgroundJobs& jobs,
                                       std::function<GtkWindow*()> dialog_parent)
    : folders_(folders), jobs_(jobs), dialog_parent_(std::move(dialog_parent)) {}

// Clearing alive_ makes a dialog still open return without touching this object when it closes.
WorkspaceTransfers::~WorkspaceTransfers() {
    *alive_ = false;
    if (job_) jobs_.cancel(*job_);
}

// False means the name is not a transfer command, so the caller can route it elsewhere.
// cancel_transfer is answered even while busy, and any other transfer command that no branch names
// reaches restore_backup.
bool WorkspaceTransfers::start(std::string_view name, std::string_view arguments_json, const core::CommandResponder& respond) {
    if (!transfer::is_transfer_command(name)) return false;
    if (name == "cancel_transfer") {
        if (job_) jobs_.cancel(*job_);
        respond(success("null"));
    } else if (busy_) {
        respond(failure(std::string(busy_text)));
    } else if (name == "export_client") {
        export_client(arguments_json, respond);
    } else if (name == "back_up_workspace") {
        back_up_workspace(respond);
    } else if (name == "choose_backup") {
        choose_backup(respond);
    } else {
        restore_backup(arguments_json, respond);
    }
    return true;
}

void WorkspaceTransfers::export_client(std::string_view arguments_json, const core::CommandResponder& respond) {
    // A request that does not decode is answered with the decoder's error text before any dialog
    // opens.
    auto request = transfer::decode_export_client(arguments_json);
    if (!request) return respond(failure(request.error()));
    ask_then_run(
        FileDialog::export_folder, {},
        [this, request = std::move(*request)](const fs::path& destination) -> Work {
            return [this, request, destination](const transfer::TransferProgress& progress, std::stop_token stop) {
                return ending(transfer::export_client(folders_, request.patientId, request.scenarios, destination, progress, stop),
                              transfer::render_export_reply);
            };
        },
        respond);
}

void WorkspaceTransfers::back_up_workspace(const core::CommandResponder& respond) {
    // The suggested file name comes from today's local date.
    const std::string suggested = transfer::suggested_backup_name(core::local_date(core::unix_seconds_now()));
    ask_then_run(
        FileDialog::backup_file, suggested,
        [this](const fs::path& archive) -> Work {
            return [this, archive](const transfer::TransferProgress& progress, std::stop_token stop) {
                return ending(transfer::back_up_workspace(folders_, archive, progress, stop),
                              [archive](const transfer::BackupSummary& done) { return transfer::render_backup_reply(archive, done); });
            };
        },
        respond);
}

void WorkspaceTransfers::choose_backup(const core::CommandResponder& respond) {
    // The page names the chosen file by this tag alone: a path never comes from the page.
    auto tag = core::random_hex(8);
    if (!tag) return respond(failure("Could not read the backup: " + tag.error().message()));
    ask_then_run(
        FileDialog::restore_file, {},
        [this, tag = std::move(*tag)](const fs::path& archive) -> Work {
            // Each choice replaces the one before, so only the most recently chosen archive can be
            // restored.
            chosen_backup_.emplace(tag, archive);
            // Reading the overview reports no progress and cannot be stopped.
            return [tag, archive](const transfer::TransferProgress&, std::stop_token) {
                return ending(transfer::read_backup_overview(archive),
                              [tag](const transfer::BackupOverview& read) { return transfer::render_overview_reply(tag, read); });
            };
        },
        respond);
}

void WorkspaceTransfers::restore_backup(std::string_view arguments_json, const core::CommandResponder& respond) {
    auto request = transfer::decode_restore_backup(arguments_json);
    if (!request) return respond(failure(request.error()));
    // The tag must match the latest choice; a page that holds an older tag is asked to choose
    // again.
    if (!chosen_backup_ || chosen_backup_->first != request->backup) {
        return respond(failure("The backup to restore is no longer chosen; choose it again."));
    }
    const fs::path archive = chosen_backup_->second;
    // Clearing the choice here means each chosen archive is restored at most once.
    chosen_backup_.reset();
    busy_ = true;
    // The gate is told before the job starts and again, with whether the restore succeeded, once
    // restore_workspace returns.
    gate_.restore_started();
    run(
        [this, archive, mode = request->mode](const transfer::TransferProgress& progress, std::stop_token stop) {
            auto restored = transfer::restore_workspace(folders_, archive, mode, progress, stop);
            // Before the page hears of the end, so that the state it then loads is let through.
            gate_.restore_finished(restored.has_value());
            return ending(std::move(restored), transfer::render_restore_reply);
        },
        respond);
}

void WorkspaceTransfers::ask_then_run(FileDialog dialog, const std::string& suggested_name,
                                      std::function<Work(const fs::path&)> work_on, const core::CommandResponder& respond) {
    busy_ = true;
    // With no parent callback the dialog opens without a parent window.
    ask_for_path(dialog_parent_ ? dialog_parent_() : nullptr, dialog, suggested_name,
                 [this, alive = alive_, work_on = std::move(work_on), respond](std::optional<fs::path> path) {
                     // The dialog can close after this object is destroyed, and then nothing else
                     // here may run.
                     if (!*alive) return;
                     if (!path) {
                         busy_ = false;
                         // A dismissed dialog is not a failure: the page gets null and another
                         // transfer may start.
                         return respond(success("null"));
                     }
                     run(work_on(*path), respond);
                 });
}

void WorkspaceTransfers::run(Work work, const core::CommandResponder& respond) {
    busy_ = true;
    job_ = jobs_.start([this, &work](JobReporter reporter) -> BackgroundJobs::Work {
        return std::make_shared<std::jthread>([this, work = std::move(work), reporter](std::stop_token stop) {
            // Byte counts go out as signed values because that is what the reporter takes.
            const transfer::TransferProgress progress = [&reporter](std::uint64_t done, std::uint64_t total) {
                reporter.progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
            };
            const Ending end = work(progress, std::move(stop));
            // Over before the page hears of it, so that its next transfer may start at once.
            busy_ = false;
            end(reporter);
        });
    });
    // The page gets the id at once, such as {"job":7}, and follows progress and the end through
    // the job.
    respond(success("{\"job\":" + std::to_string(*job_) + "}"));
}

}  // namespace parlivo::shell
