/*
 * Builds the policy by appending directives in a fixed order, inserting each source verbatim, so
 * the caller must pass valid source expressions. The telemetry origin joins connect-src only when
 * it is non-empty.
 */
#include "core/content_security_policy.hpp"

namespace parlivo::core {

std::string app_content_security_policy(const AppPolicySources& sources) {
    std::string policy = "default-src 'self'; script-src ";
    policy.append(sources.script).append(" blob:; img-src 'self' blob: ").append(sources.media);
    policy.append("; media-src 'self' blob: ").append(sources.media);
    policy.append("; connect-src 'self' blob: ").append(sources.media);
    if (!sources.telemetry.empty()) policy.append(" ").append(sources.telemetry);
    policy.append("; frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'");
    return policy;
}

}  // namespace parlivo::core
