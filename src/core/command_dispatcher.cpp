/*
 * Maps a command name from the page to a handler and turns the handler's result into a
 * CommandReply, with compact JSON text on success and the bare error text on failure.
 * dispatch_command walks a fixed table of names and calls the first exact match once. Handlers
 * that take arguments are wrapped by with_arguments, which parses the argument JSON and hands an
 * ArgumentDecoder to the handler. Each handler decodes its named arguments, calls one core
 * operation with the request's folders, composition jobs or state guard, and converts the
 * std::expected result through failure, null_reply or path_reply.
 */
#include "core/command_dispatcher.hpp"

#include <array>

#include "core/asset_paths.hpp"
#include "core/clock.hpp"
#include "core/command_arguments.hpp"
#include "core/device_identifier.hpp"
#include "core/json_writer.hpp"
#include "core/patient_media.hpp"
#include "core/state_codec.hpp"
#include "core/take_composition.hpp"
#include "core/utf8.hpp"
#include "core/working_media.hpp"

namespace parlivo::core {
namespace {

// Every error path ends here, so a failed reply's body is the plain text, never JSON.
CommandReply failure(std::string text) { return {false, std::move(text)}; }

// For operations that return nothing, success is the JSON literal null, so the body is always
// parseable JSON when ok is true.
CommandReply null_reply(const std::expected<void, std::string>& result) {
    if (!result) return failure(result.error());
    return {true, "null"};
}

// A successful path becomes a single JSON string through path_to_text and json::quote.
CommandReply path_reply(const std::expected<std::filesystem::path, std::string>& result) {
    if (!result) return failure(result.error());
    return {true, json::quote(path_to_text(*result))};
}

CommandReply run_load_app_state(const CommandRequest& request) {
    const auto state = load_app_state(request.folders, request.state_guard);
    if (!state) return failure(state.error());
    return {true, render_app_state(*state, StateLayout::compact)};
}

CommandReply run_get_or_create_device_uuid(const CommandRequest& request) {
    const auto uuid = get_or_create_device_uuid(request.folders);
    if (!uuid) return failure(uuid.error());
    return {true, json::quote(*uuid)};
}

CommandReply run_load_asset_paths(const CommandRequest& request) {
    const auto paths = load_asset_paths(request.folders);
    if (!paths) return failure(paths.error());
    // The object is built by hand with each path quoted, so the keys always come in the order
    // scenariosDir, thumbnailsDir, patientsDir.
    std::string body = "{\"scenariosDir\":" + json::quote(path_to_text(paths->scenariosDir));
    body += ",\"thumbnailsDir\":" + json::quote(path_to_text(paths->thumbnailsDir));
    body += ",\"patientsDir\":" + json::quote(path_to_text(paths->patientsDir)) + "}";
    return {true, std::move(body)};
}

CommandReply run_save_app_state(const CommandRequest& request, ArgumentDecoder& arguments) {
    DesktopAppState state;
    // The decoder records why a key was missing or mistyped, and fault() is read only after a
    // false return.
    if (!arguments.app_state("state", state)) return failure(arguments.fault());
    return null_reply(save_app_state(request.folders, request.state_guard, state));
}

CommandReply run_ensure_patient_media_directory(const CommandRequest& request, ArgumentDecoder& arguments) {
    std::string_view patient_id;
    if (!arguments.text("patientId", patient_id)) return failure(arguments.fault());
    return path_reply(ensure_patient_media_directory(request.folders, patient_id));
}

CommandReply run_save_patient_video(const CommandRequest& request, ArgumentDecoder& arguments) {
    PatientMediaFile file;
    std::string_view base64_data;
    // The && stops at the first argument that fails to decode, so fault() describes that one. The
    // clock is read here, once per call, and its value is passed to save_patient_video.
    if (!(arguments.patient_media_file(file) && arguments.text("base64Data", base64_data))) return failure(arguments.fault());
    return path_reply(save_patient_video(request.folders, file, base64_data, unix_seconds_now()));
}

CommandReply run_delete_patient_media_files(const CommandRequest& request, ArgumentDecoder& arguments) {
    std::vector<std::string> paths;
    if (!arguments.text_list("paths", paths)) return failure(arguments.fault());
    return null_reply(delete_patient_media_files(request.folders, paths));
}

// Answers at once with the job's number; the page hears of the composition's progress and end
// through the job's events.
CommandReply run_compose_combined_video(const CommandRequest& request, ArgumentDecoder& arguments) {
    std::string_view scenario_file;
    std::string_view response_path;
    if (!(arguments.text("scenarioFile", scenario_file) && arguments.text("responsePath", response_path))) {
        return failure(arguments.fault());
    }
    // The request's CompositionJobs is passed on so the composition runs in the background. The
    // reply is, for example, {"job":7} when start_take_composition returns 7.
    const auto job = start_take_composition(request.folders, request.compositions, scenario_file, response_path);
    if (!job) return failure(job.error());
    return {true, "{\"job\":" + std::to_string(*job) + "}"};
}

CommandReply run_save_working_media(const CommandRequest& request, ArgumentDecoder& arguments) {
    PatientMediaFile file;
    std::string_view working_path;
    if (!(arguments.patient_media_file(file) && arguments.text("workingPath", working_path))) return failure(arguments.fault());
    return path_reply(save_working_media(request.folders, file, working_path));
}

// There is no failure path here: the reply is always ok with null.
CommandReply run_discard_working_media(const CommandRequest& request) {
    discard_take_media(request.folders, request.compositions);
    return {true, "null"};
}

// Commands without arguments never look at the argument text; the others get it checked first.
template <CommandReply (*run)(const CommandRequest&, ArgumentDecoder&)>
CommandReply with_arguments(const CommandRequest& request) {
    // A parse failure names the command, for example "invalid args for command `save_app_state`: "
    // followed by the parser's message.
    auto parsed = CommandArguments::parse(request.arguments_json);
    if (!parsed) return failure("invalid args for command `" + std::string(request.name) + "`: " + parsed.error());
    ArgumentDecoder decoder(request.name, *parsed);
    return run(request, decoder);
}

struct Command {
    std::string_view name;
    CommandReply (*run)(const CommandRequest&);
};

// Lookup is linear and takes the first match, so an entry whose name duplicates an earlier one
// would never be reached.
constexpr std::array<Command, 10> commands{{
    {"load_app_state", run_load_app_state},
    {"save_app_state", with_arguments<run_save_app_state>},
    {"get_or_create_device_uuid", run_get_or_create_device_uuid},
    {"load_asset_paths", run_load_asset_paths},
    {"ensure_patient_media_directory", with_arguments<run_ensure_patient_media_directory>},
    {"save_patient_video", with_arguments<run_save_patient_video>},
    {"delete_patient_media_files", with_arguments<run_delete_patient_media_files>},
    {"compose_combined_video", with_arguments<run_compose_combined_video>},
    {"save_working_media", with_arguments<run_save_working_media>},
    {"discard_working_media", run_discard_working_media},
}};

}  // namespace

bool dispatch_command(const CommandRequest& request, const CommandResponder& respond) {
    // respond is called before true is returned, so a known command gets exactly one reply from
    // this function.
    for (const Command& command : commands) {
        if (command.name == request.name) {
            respond(command.run(request));
            return true;
        }
    }
    return false;
}

}  // namespace parlivo::core
