#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <string>

#include "shell/gobject_ptr.hpp"

namespace parlivo::shell {

// Registers the process that holds `data_dir` as the app's primary instance, "startup" done.
// Unique under the application id when a session bus allows it, so that a later launch hands
// over to it; without a bus, or when the id is held by a copy on another data folder, it runs
// on its own. Fails only when the application cannot be registered even on its own.
[[nodiscard]] std::expected<GObjectPtr<GtkApplication>, std::string> register_primary_instance(
    const std::filesystem::path& data_dir);

// Activates the primary instance that holds `data_dir`, found through the session bus: it
// presents its window. False when no instance on that data folder can be reached.
[[nodiscard]] bool activate_primary_instance(const std::filesystem::path& data_dir);

}  // namespace parlivo::shell
