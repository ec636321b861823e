#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/app_folders.hpp"
#include "core/app_state_file.hpp"
#include "core/composition_jobs.hpp"

namespace parlivo::core {

// One command request from the page, as the shell hands it over.
struct CommandRequest {
    std::string_view name;            // matched exactly against the command names
    std::string_view arguments_json;  // the argument object as JSON text; empty when the page sent none
    const AppFolders& folders;
    CompositionJobs& compositions;    // the take's composition, which runs in the background
    AppStateGuard& state_guard;       // the run's memory of a failed state load
};

// A command's answer: compact JSON on success, the plain error text otherwise.
struct CommandReply {
    bool ok;
    std::string body;
};

using CommandResponder = std::function<void(CommandReply)>;

// Runs the named command and answers through `respond` before returning true.
// Returns false, leaving `respond` uncalled, when the name is not one of the commands;
// the shell then rejects the call itself.
bool dispatch_command(const CommandRequest& request, const CommandResponder& respond);

}  // namespace parlivo::core
