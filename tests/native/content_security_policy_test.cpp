/*
 * Checks the Content-Security-Policy text built from a script hash, the local media origin and an
 * optional telemetry origin. The media origin is allowed for images, media and connections, and
 * the telemetry origin only for connections. Frames, objects, form targets and base URIs are
 * refused outright.
 */
#include "core/content_security_policy.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ContentSecurityPolicy, AdmitsTheAppTheMediaServerAndTheUsageServiceOnly) {
    const std::string policy = parlivo::core::app_content_security_policy(
        {.script = "'sha256-abc='", .media = "http://127.0.0.1:4000", .telemetry = "https://events.example"});
    EXPECT_EQ(policy,
              "default-src 'self'; script-src 'sha256-abc=' blob:; img-src 'self' blob: http://127.0.0.1:4000; "
              "media-src 'self' blob: http://127.0.0.1:4000; connect-src 'self' blob: http://127.0.0.1:4000 "
              "https://events.example; "
              "frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'");
}

TEST(ContentSecurityPolicy, ConnectsToNoServiceWhenTheBuildNamesNone) {
    const std::string policy =
        parlivo::core::app_content_security_policy({.script = "'sha256-abc='", .media = "http://127.0.0.1:4000", .telemetry = ""});
    // With an empty telemetry origin, the semicolon follows the media origin directly, leaving no
    // empty source in connect-src.
    EXPECT_NE(policy.find("; connect-src 'self' blob: http://127.0.0.1:4000; "), std::string::npos) << policy;
}

}  // namespace
