#pragma once

#include <webkit2/webkit2.h>

#include "core/app_documents.hpp"

namespace parlivo::shell {

// Answers the application scheme from the compiled-in document table.
class AppScheme {
public:
    explicit AppScheme(const core::DocumentSource& documents) : documents_(documents) {}

    // Routes the scheme to this handler and marks it as a secure, CORS-capable origin, so the
    // page is a secure context (camera and microphone need one).
    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void answer(WebKitURISchemeRequest* request) const;

    const core::DocumentSource& documents_;
};

}  // namespace parlivo::shell
