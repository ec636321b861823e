#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar_time.hpp"
#include "core/progress_report.hpp"
#include "core/transfer/workspace_backup.hpp"
#include "core/transfer/workspace_restore.hpp"

namespace parlivo::transfer {

// The page's commands for export, backup and restore. The first three start with a dialog of the
// shell's, so that the page never names a place on disk, and answer once it has: null when it was
// cancelled, else {job}, a background job of the shell's whose progress and end the page hears of
// as every job's. The values the jobs end with:
//  - export_client {patientId, scenarios} → the export folder's path
//  - back_up_workspace {} → {path, clientCount, fileCount, bytes}
//  - choose_backup {} → {backup, createdAt, clientCount, fileCount, bytes}; `backup` names the
//    chosen file for restore_backup
//  - restore_backup {backup, mode: "replace" | "merge"} → {job}, no dialog; its job ends with
//    {clientCount, filesRestored}
//  - cancel_transfer {} → null; the running job then ends as cancelled ("Cancelled.")
inline constexpr std::array<std::string_view, 5> transfer_command_names{"export_client", "back_up_workspace", "choose_backup",
                                                                        "restore_backup", "cancel_transfer"};

[[nodiscard]] bool is_transfer_command(std::string_view name) noexcept;

struct ExportClientRequest {
    std::string patientId;
    std::vector<core::ScenarioSummary> scenarios;
};
[[nodiscard]] std::expected<ExportClientRequest, std::string> decode_export_client(std::string_view arguments_json);

struct RestoreBackupRequest {
    std::string backup;
    RestoreMode mode = RestoreMode::replace;
};
[[nodiscard]] std::expected<RestoreBackupRequest, std::string> decode_restore_backup(std::string_view arguments_json);

// The replies, as compact JSON.
[[nodiscard]] std::string render_export_reply(const std::filesystem::path& folder);
[[nodiscard]] std::string render_backup_reply(const std::filesystem::path& archive, const BackupSummary& summary);
[[nodiscard]] std::string render_overview_reply(std::string_view backup, const BackupOverview& overview);
[[nodiscard]] std::string render_restore_reply(const RestoreSummary& summary);

// The name the save dialog offers: "Parlivo Desktop backup 2026-12-13.tar".
[[nodiscard]] std::string suggested_backup_name(const core::CalendarDate& today);

}  // namespace parlivo::transfer
