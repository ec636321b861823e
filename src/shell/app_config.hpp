#pragma once

// The application's fixed configuration, compiled in.
namespace parlivo::shell::config {

inline constexpr const char* product_name = "Parlivo Desktop";
inline constexpr const char* version = PARLIVO_VERSION;
inline constexpr const char* application_id = "app.parlivo.desktop";
inline constexpr const char* package_name = "parlivo-desktop";
inline constexpr const char* description = "Parlivo clinician desktop edition";

inline constexpr const char* main_window_label = "main";
inline constexpr int main_window_width = 1440;
inline constexpr int main_window_height = 920;

// The origin of the usage-event service the interface was built with, which the page's policy
// lets it connect to; empty when the build names none.
inline constexpr const char* telemetry_origin = PARLIVO_TELEMETRY_ORIGIN;

// Dev builds run from their build tree and find the sample media beside the executable.
inline constexpr bool resources_beside_executable = PARLIVO_RESOURCES_BESIDE_EXECUTABLE;

// Test builds let WebKitWebDriver take over the window; release builds never do.
inline constexpr bool automation_allowed = PARLIVO_ALLOW_AUTOMATION;

}  // namespace parlivo::shell::config
