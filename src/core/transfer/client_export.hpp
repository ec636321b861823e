#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>

#include "core/app_folders.hpp"
#include "core/progress_report.hpp"
#include "core/transfer/transfer_outcome.hpp"

namespace parlivo::transfer {

// Copies one client's practice out of the app into `destination`: a new folder named after the
// client and today's date holding each practised scenario's combined video and poster under
// names like "Video 12 - Ask for Help.webm", and "report.html", the client's progress report.
// The folder appears under its name only once it is complete; a failed or cancelled export
// removes everything it wrote. Only files inside the media root are copied. The workspace is
// only read. Answers the folder's path.
[[nodiscard]] std::expected<std::filesystem::path, TransferFailure> export_client(
    const core::AppFolders& folders, std::string_view patient_id, std::span<const core::ScenarioSummary> catalog,
    const std::filesystem::path& destination, const TransferProgress& progress, std::stop_token stop);

// A text made safe as one file or folder name on any disk a clinician may hand over, removable
// ones included: no separators, no characters those file systems refuse, no leading dot, no
// trailing dots or spaces. Empty when nothing usable is left.
[[nodiscard]] std::string portable_file_name(std::string_view text);

}  // namespace parlivo::transfer
