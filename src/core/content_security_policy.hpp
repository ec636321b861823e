#pragma once

#include <string>
#include <string_view>

namespace parlivo::core {

// What the app's documents may load and where they may connect.
struct AppPolicySources {
    std::string_view script;     // the module script, as a hash source ("'sha256-…'")
    std::string_view media;      // the loopback media server's origin
    std::string_view telemetry;  // the usage-event service's origin; empty when the build names none
};

// The Content-Security-Policy of the app's documents: everything from the app's own origin;
// scripts only the module script by its hash and the page's own object URLs (the audio tap's
// worklet); media and images also from the media server and object URLs; connections to the
// media server (uploads), object URLs and the usage-event service; no frames, no plugins, no
// forms, no <base>.
[[nodiscard]] std::string app_content_security_policy(const AppPolicySources& sources);

}  // namespace parlivo::core
