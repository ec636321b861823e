/*
 * Turns the page's JSON arguments into request structs and turns job results into JSON reply text.
 * Both decoders share one template: it parses the arguments, then lets a field-reading lambda fill
 * the request. Replies are built by string concatenation, with text quoted by the JSON writer and
 * counts written as bare numbers.
 */
#include "core/transfer/transfer_commands.hpp"

#include <algorithm>

#include "core/command_arguments.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"

namespace parlivo::transfer {
namespace {

template <typename Request, typename Decode>
std::expected<Request, std::string> decode(std::string_view command, std::string_view arguments_json, Decode&& decode_into) {
    const auto arguments = core::CommandArguments::parse(arguments_json);
    // A malformed JSON text is reported with the command's name. A missing or ill-typed field is
    // reported instead through the decoder's fault.
    if (!arguments) return std::unexpected("invalid args for command `" + std::string(command) + "`: " + arguments.error());
    core::ArgumentDecoder decoder(command, *arguments);
    Request request;
    if (!decode_into(decoder, request)) return std::unexpected(decoder.fault());
    return request;
}

std::string quote_path(const std::filesystem::path& path) { return core::json::quote(core::path_to_text(path)); }

}  // namespace

bool is_transfer_command(std::string_view name) noexcept {
    // A linear search over the five names in transfer_command_names.
    return std::find(transfer_command_names.begin(), transfer_command_names.end(), name) != transfer_command_names.end();
}

std::expected<ExportClientRequest, std::string> decode_export_client(std::string_view arguments_json) {
    return decode<ExportClientRequest>("export_client", arguments_json, [](core::ArgumentDecoder& arguments, ExportClientRequest& request) {
        std::string_view patient_id;
        if (!arguments.text("patientId", patient_id)) return false;
        // Stored in the request as an owned string.
        request.patientId = patient_id;
        return arguments.scenario_list("scenarios", request.scenarios);
    });
}

std::expected<RestoreBackupRequest, std::string> decode_restore_backup(std::string_view arguments_json) {
    return decode<RestoreBackupRequest>("restore_backup", arguments_json, [](core::ArgumentDecoder& arguments, RestoreBackupRequest& request) {
        std::string_view backup;
        std::string_view mode;
        if (!arguments.text("backup", backup) || !arguments.text("mode", mode)) return false;
        request.backup = backup;
        if (mode == "replace") {
            request.mode = RestoreMode::replace;
        } else if (mode == "merge") {
            request.mode = RestoreMode::merge;
        } else {
            // Only the exact words "replace" and "merge" are accepted; anything else is refused
            // with a message naming the field.
            return arguments.refuse("mode", "expected \"replace\" or \"merge\"");
        }
        return true;
    });
}

// A bare JSON string, not an object, matching the page's expectation of the folder's path.
std::string render_export_reply(const std::filesystem::path& folder) { return quote_path(folder); }

std::string render_backup_reply(const std::filesystem::path& archive, const BackupSummary& summary) {
    return "{\"path\":" + quote_path(archive) + ",\"clientCount\":" + std::to_string(summary.clientCount) +
           ",\"fileCount\":" + std::to_string(summary.fileCount) + ",\"bytes\":" + std::to_string(summary.bytes) + "}";
}

std::string render_overview_reply(std::string_view backup, const BackupOverview& overview) {
    return "{\"backup\":" + core::json::quote(backup) + ",\"createdAt\":" + core::json::quote(overview.createdAt) +
           ",\"clientCount\":" + std::to_string(overview.clientCount) + ",\"fileCount\":" + std::to_string(overview.fileCount) +
           ",\"bytes\":" + std::to_string(overview.bytes) + "}";
}

std::string render_restore_reply(const RestoreSummary& summary) {
    return "{\"clientCount\":" + std::to_string(summary.clientCount) + ",\"filesRestored\":" + std::to_string(summary.filesRestored) + "}";
}

std::string suggested_backup_name(const core::CalendarDate& today) {
    // The date part comes from iso_date() of the given day, followed by ".tar".
    return "Parlivo Desktop backup " + core::iso_date(today) + ".tar";
}

}  // namespace parlivo::transfer
