/*
 * Serves the application scheme to WebKit. register_on hooks on_request to the context with this
 * AppScheme as user data and no destroy notify, so the AppScheme must outlive the context's
 * requests. Each request looks its URI up in the document source and is answered either with a
 * not-found error or with a 200 response carrying the document's bytes, its content type and the
 * fixed security headers.
 */
#include "shell/app_scheme.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace parlivo::shell {

void AppScheme::register_on(WebKitWebContext* context) {
    const std::string scheme(core::app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &AppScheme::on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<const AppScheme*>(self)->answer(request);
}

// Every path below finishes the request exactly once.
void AppScheme::answer(WebKitURISchemeRequest* request) const {
    // find_app_document resolves the full request URI against the document source; when it finds
    // nothing, the request fails with G_IO_ERROR_NOT_FOUND.
    auto document = core::find_app_document(webkit_uri_scheme_request_get_uri(request), documents_);
    if (!document) {
        g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the interface has no entry document");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }

    // The body is moved onto the heap and handed to GBytes, whose free function deletes it once
    // the stream and the response let go, so the document text is not copied again.
    auto* body = new std::string(std::move(document->body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                         [](gpointer owned) { delete static_cast<std::string*>(owned); },
                                                         body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");

    // Headers replace the response's own content type, so the type goes inside them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // An empty content type leaves both the header and the response's own type unset.
    if (!document->content_type.empty()) {
        soup_message_headers_replace(headers, "Content-Type", document->content_type.c_str());
        webkit_uri_scheme_response_set_content_type(response, document->content_type.c_str());
    }
    // Only the app's own origin is named as allowed, so cross-origin reads are open to the app's
    // pages alone.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(core::app_origin).c_str());
    soup_message_headers_replace(headers, "Content-Security-Policy", content_security_policy_.c_str());
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    // Headers that are set here replace any the response already carried, which is why the content
    // type was written into them above.
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace parlivo::shell
