#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/app_documents.hpp"

namespace parlivo::shell {

// Answers the application scheme from the compiled-in document table. Every answer carries
// the app's Content-Security-Policy and sends no Referer onwards.
class AppScheme {
public:
    AppScheme(const core::DocumentSource& documents, std::string content_security_policy)
        : documents_(documents), content_security_policy_(std::move(content_security_policy)) {}

    // Routes the scheme to this handler and marks it as a secure, CORS-capable origin, so the
    // page is a secure context (camera and microphone need one).
    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void answer(WebKitURISchemeRequest* request) const;

    const core::DocumentSource& documents_;
    std::string content_security_policy_;
};

}  // namespace parlivo::shell
