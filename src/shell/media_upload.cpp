/*
 * Handles the write side of the media server in two calls on the same message. begin_media_upload
 * runs when the request head is in: it checks the Origin, opens a writer for the file the query
 * names and checks free disk space, and any refusal sets the answer at once and stops keeping the
 * body. On success the writer is attached to the message under writer_key, and a got-chunk handler
 * streams each body chunk into it. finish_media_upload runs once the body is complete: it takes
 * the writer back, finishes the file and answers 201 with the JSON-quoted path.
 * answer_upload_preflight answers the CORS OPTIONS request on its own.
 */
#include "shell/media_upload.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app_documents.hpp"
#include "core/clock.hpp"
#include "core/json_writer.hpp"
#include "core/media_upload.hpp"
#include "core/os.hpp"
#include "core/patient_media.hpp"
#include "core/utf8.hpp"
#include "core/working_media.hpp"

namespace parlivo::shell {
namespace {

// The only link between begin and finish; when begin refused, or never ran, finish finds nothing
// under it and answers 400.
constexpr const char* writer_key = "parlivo-upload-writer";

bool from_app_origin(SoupServerMessage* message) {
    const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    // Exact, case-sensitive match; a request with no Origin header is refused.
    return origin != nullptr && std::string_view(origin) == core::app_origin;
}

void answer_text(SoupServerMessage* message, unsigned status, std::string_view text) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(), text.size());
}

// A refusal decided before the body: the body is still read, so that the page, which sends it
// whole before it looks for an answer, gets this one, but none of it is kept.
void refuse_before_body(SoupServerMessage* message, unsigned status, std::string_view text) {
    // Chunks are still read and signalled but are not kept in the request body.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    answer_text(message, status, text);
}

std::expected<void, std::string> check_space_for(SoupServerMessage* message, const std::filesystem::path& file) {
    const auto length = soup_message_headers_get_content_length(soup_server_message_get_request_headers(message));
    const auto free_bytes = core::free_disk_bytes(file.parent_path());
    if (!free_bytes) return std::unexpected("Could not save recording: " + free_bytes.error().message());
    // Compares the stated Content-Length with the free bytes on the volume holding the destination
    // folder.
    return core::check_upload_space(static_cast<std::uint64_t>(length), *free_bytes);
}

void on_got_chunk(SoupServerMessage*, GBytes* chunk, gpointer writer) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    static_cast<core::PatientMediaWriter*>(writer)->write(std::string_view(data, size));
}

struct Refusal {
    unsigned status;
    std::string text;
};

// The file the query names: a client's media file, or the take's response in the working folder.
std::expected<core::PatientMediaWriter, Refusal> open_writer(std::string_view query, const core::AppFolders& folders) {
    // The working response gets a fresh name in the working folder; any other query is parsed as a
    // client upload. A bad query gives 400, while a writer that cannot be opened gives 422.
    if (query == core::working_response_upload_query) {
        auto path = core::new_working_file(folders, "response", "webm");
        if (!path) return std::unexpected(Refusal{SOUP_STATUS_UNPROCESSABLE_ENTITY, path.error()});
        return core::PatientMediaWriter::to(std::move(*path));
    }
    const auto upload = core::parse_media_upload_query(query);
    if (!upload) return std::unexpected(Refusal{SOUP_STATUS_BAD_REQUEST, upload.error()});
    auto writer = core::PatientMediaWriter::open(folders, upload->file(), core::unix_seconds_now());
    if (!writer) return std::unexpected(Refusal{SOUP_STATUS_UNPROCESSABLE_ENTITY, writer.error()});
    return std::move(*writer);
}

}  // namespace

void begin_media_upload(SoupServerMessage* message, const core::AppFolders& folders) {
    if (!from_app_origin(message)) {
        refuse_before_body(message, SOUP_STATUS_FORBIDDEN, "Uploads are accepted only from the app's own page.");
        return;
    }
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    // A missing query is passed on as the empty string, so it follows the parse path and its
    // refusal.
    auto writer = open_writer(query != nullptr ? query : "", folders);
    if (!writer) {
        refuse_before_body(message, writer.error().status, writer.error().text);
        return;
    }
    if (const auto fits = check_space_for(message, writer->path()); !fits) {
        refuse_before_body(message, SOUP_STATUS_INSUFFICIENT_STORAGE, fits.error());
        return;
    }
    // Owned by the message, so that a connection dropped mid-body drops the unfinished file too.
    auto* owned = new core::PatientMediaWriter(std::move(*writer));
    g_object_set_data_full(G_OBJECT(message), writer_key, owned,
                           [](gpointer data) { delete static_cast<core::PatientMediaWriter*>(data); });
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    g_signal_connect(message, "got-chunk", G_CALLBACK(on_got_chunk), owned);
}

void finish_media_upload(SoupServerMessage* message) {
    auto* writer = static_cast<core::PatientMediaWriter*>(g_object_get_data(G_OBJECT(message), writer_key));
    if (writer == nullptr) {
        answer_text(message, SOUP_STATUS_BAD_REQUEST, "Invalid media upload: no upload was begun");
        return;
    }
    // Removes on_got_chunk, whose data is this writer, so no chunk reaches it once finish has
    // moved it out.
    g_signal_handlers_disconnect_by_data(message, writer);
    const auto path = std::move(*writer).finish();
    // Replacing the data runs the destroy function registered in begin, which deletes the
    // moved-from writer here.
    g_object_set_data(G_OBJECT(message), writer_key, nullptr);
    if (!path) {
        answer_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, path.error());
        return;
    }
    // The same text the save command answers: bytes that are not UTF-8 become U+FFFD.
    const std::string body = core::json::quote(core::path_to_text(*path));
    soup_server_message_set_status(message, SOUP_STATUS_CREATED, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
}

void answer_upload_preflight(SoupServerMessage* message) {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const char* method = soup_message_headers_get_one(request, "Access-Control-Request-Method");
    const char* headers = soup_message_headers_get_one(request, "Access-Control-Request-Headers");
    // All three checks must pass. For example, "content-type" in any letter case, or no requested
    // headers, is allowed, but "content-type, x-extra" is refused.
    const bool allowed = from_app_origin(message) && method != nullptr && std::string_view(method) == "PUT" &&
                         (headers == nullptr || g_ascii_strcasecmp(headers, "content-type") == 0);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    if (allowed) {
        soup_message_headers_replace(response, "Access-Control-Allow-Methods", "PUT");
        soup_message_headers_replace(response, "Access-Control-Allow-Headers", "Content-Type");
        // Allows the web view to cache this approval for 600 seconds.
        soup_message_headers_replace(response, "Access-Control-Max-Age", "600");
    }
    // A refused preflight gets 403 without the Allow headers, so the browser blocks the PUT.
    soup_server_message_set_status(message, allowed ? SOUP_STATUS_NO_CONTENT : SOUP_STATUS_FORBIDDEN, nullptr);
    soup_message_headers_set_content_length(response, 0);
}

}  // namespace parlivo::shell
