#include "shell/media_server.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <variant>

#include "core/app_documents.hpp"
#include "core/byte_range.hpp"
#include "core/content_type.hpp"
#include "core/os.hpp"
#include "core/percent_decoding.hpp"
#include "shell/media_upload.hpp"

namespace parlivo::shell {
namespace {

// Large enough to keep the socket busy, small enough that one read never stalls the window.
constexpr std::size_t chunk_size = 256 * 1024;

// Enough for the web view's own few connections and its media players, few enough that the
// app's descriptors never run out through this server.
constexpr LoopbackListener::Limits connection_limits{
    .max_connections = 128,
    .head_timeout = std::chrono::seconds(5),
    .upload_idle_timeout = std::chrono::seconds(60),
};

// Long enough that no other program on the machine guesses it.
constexpr std::size_t token_bytes = 16;

// On every answer, refusals included: the page may read it (so media drawn into a canvas
// leaves the canvas untainted), no URL with the token leaves in a Referer, and the
// connection ends with the answer.
void set_common_headers(SoupMessageHeaders* headers) {
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(core::app_origin).c_str());
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(headers, "Connection", "close");
}

// The whole answer to a request refused on its head: the server is bypassed for it, since it
// would read the body first.
std::string refusal_response(const core::MediaRequestRefusal& refusal) {
    std::string response = "HTTP/1.1 " + std::to_string(refusal.status) + " " + soup_status_get_phrase(refusal.status) + "\r\n";
    if (!refusal.text.empty()) response += "Content-Type: text/plain; charset=utf-8\r\n";
    response += "Content-Length: " + std::to_string(refusal.text.size()) + "\r\n";
    response += "Access-Control-Allow-Origin: " + std::string(core::app_origin) + "\r\n";
    response += "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    return response + refusal.text;
}

void finish_without_body(SoupServerMessage* message, unsigned status) {
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), 0);
}

// The part of a file still to be sent for one response; it lives as long as its message.
class BodyStream {
public:
    BodyStream(core::MediaFile file, std::uint64_t offset, std::uint64_t remaining, LoopbackListener& listener)
        : file_(std::move(file)), offset_(offset), remaining_(remaining), listener_(listener) {}

    // Queues the next chunk on the message, or, when the file cannot be read any more,
    // drops the connection: the status line is already gone and a short body must not
    // pass for the whole file.
    void queue_next_chunk(SoupServerMessage* message) {
        if (remaining_ == 0) return;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, chunk_size));
        auto* buffer = static_cast<char*>(g_malloc(wanted));
        const auto got = file_.read_at(offset_, std::span<char>(buffer, wanted));
        if (!got || *got == 0) {
            g_free(buffer);
            listener_.drop(message);
            return;
        }
        offset_ += *got;
        remaining_ -= *got;
        g_autoptr(GBytes) chunk = g_bytes_new_take(buffer, *got);
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), chunk);
    }

    static void on_wrote_chunk(SoupServerMessage* message, gpointer self) {
        static_cast<BodyStream*>(self)->queue_next_chunk(message);
    }

private:
    core::MediaFile file_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
    LoopbackListener& listener_;
};

}  // namespace

MediaServer::MediaServer(const core::AppFolders& folders, GObjectPtr<SoupServer> server,
                         std::unique_ptr<LoopbackListener> listener, std::string token)
    : folders_(folders),
      server_(std::move(server)),
      listener_(std::move(listener)),
      token_(std::move(token)),
      authority_("127.0.0.1:" + std::to_string(listener_->port())),
      origin_("http://" + authority_),
      base_url_(origin_ + "/" + token_ + "/") {
    soup_server_add_early_handler(server_.get(), nullptr, &MediaServer::on_request_head, this, nullptr);
    soup_server_add_handler(server_.get(), nullptr, &MediaServer::on_request, this, nullptr);
}

MediaServer::~MediaServer() {
    soup_server_remove_handler(server_.get(), nullptr);
    listener_.reset();
    soup_server_disconnect(server_.get());
}

std::expected<std::unique_ptr<MediaServer>, std::string> MediaServer::start(const core::AppFolders& folders) {
    auto token = core::random_hex(token_bytes);
    if (!token) return std::unexpected("could not start the media server: no system randomness: " + token.error().message());

    // Raw paths: the file path arrives percent-encoded and is decoded exactly once, by us,
    // so "%2F" and ".." are judged by the scope rules rather than by the server.
    GObjectPtr<SoupServer> server(soup_server_new("server-header", nullptr, "raw-paths", TRUE, nullptr));
    auto listener = LoopbackListener::start(server.get(), connection_limits);
    if (!listener) return std::unexpected("could not start the media server: " + listener.error());
    return std::unique_ptr<MediaServer>(
        new MediaServer(folders, std::move(server), std::move(*listener), std::move(*token)));
}

std::expected<core::AdmittedMediaRequest, core::MediaRequestRefusal> MediaServer::screen(SoupServerMessage* message) const {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const char* host = soup_message_headers_get_one(request, "Host");
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
    switch (soup_message_headers_get_encoding(request)) {
        case SOUP_ENCODING_CONTENT_LENGTH:
            content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(request));
            break;
        case SOUP_ENCODING_CHUNKED:
        case SOUP_ENCODING_EOF:
        case SOUP_ENCODING_BYTERANGES:
            chunked = true;
            break;
        case SOUP_ENCODING_UNRECOGNIZED:
        case SOUP_ENCODING_NONE:
            break;
    }
    const core::MediaRequestHead head{
        .method = soup_server_message_get_method(message),
        .path = g_uri_get_path(soup_server_message_get_uri(message)),
        .host = host != nullptr ? std::optional<std::string_view>(host) : std::nullopt,
        .content_length = content_length,
        .chunked = chunked,
    };
    return core::screen_media_request(head, {authority_, token_});
}

void MediaServer::on_request_head(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    auto& server = *static_cast<MediaServer*>(self);
    set_common_headers(soup_server_message_get_response_headers(message));
    const auto admitted = server.screen(message);
    if (!admitted) {
        server.listener_->answer_and_close(message, refusal_response(admitted.error()));
        return;
    }
    const bool upload =
        admitted->route == core::MediaRoute::upload && soup_server_message_get_method(message) == std::string_view(SOUP_METHOD_PUT);
    server.listener_->head_received(message, upload);
    if (!upload) return;
    g_signal_connect(message, "got-chunk", G_CALLBACK(&MediaServer::on_upload_chunk), self);
    begin_media_upload(message, server.folders_);
}

void MediaServer::on_upload_chunk(SoupServerMessage* message, GBytes*, gpointer self) {
    static_cast<MediaServer*>(self)->listener_->body_progressed(message);
}

void MediaServer::on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    static_cast<MediaServer*>(self)->answer(message);
}

std::expected<core::MediaScope, std::string> MediaServer::current_scope() const {
    auto resources = folders_.resource_dir();
    if (!resources) return std::unexpected(resources.error());
    auto app_data = folders_.app_data_dir();
    if (!app_data) return std::unexpected(app_data.error());
    return core::MediaScope::for_app(*resources, *app_data);
}

void MediaServer::answer(SoupServerMessage* message) {
    // Only requests the head handler admitted get here.
    const auto admitted = screen(message);
    if (!admitted) {
        finish_without_body(message, SOUP_STATUS_NOT_FOUND);
        return;
    }
    const std::string_view method = soup_server_message_get_method(message);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    if (admitted->route == core::MediaRoute::upload) {
        if (method == SOUP_METHOD_PUT) {
            finish_media_upload(message);
        } else if (method == SOUP_METHOD_OPTIONS) {
            answer_upload_preflight(message);
        } else {
            soup_message_headers_replace(headers, "Allow", "PUT, OPTIONS");
            finish_without_body(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
        }
        return;
    }
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
        soup_message_headers_replace(headers, "Allow", "GET, HEAD");
        finish_without_body(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
        return;
    }
    answer_read(message, admitted->file_path);
}

void MediaServer::answer_read(SoupServerMessage* message, std::string_view encoded_path) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    const bool head_only = soup_server_message_get_method(message) == std::string_view(SOUP_METHOD_HEAD);
    const auto scope = current_scope();
    if (!scope) {
        finish_without_body(message, SOUP_STATUS_NOT_FOUND);
        return;
    }
    auto file = core::MediaFile::open(*scope, core::percent_decode(encoded_path));
    if (!file) {
        finish_without_body(message, core::http_status(file.error()));
        return;
    }

    std::array<char, core::content_sniff_length> head{};
    const std::size_t head_size = file->read_at(0, head).value_or(0);
    const std::string content_type(
        core::media_content_type(std::string_view(head.data(), head_size), file->path().native()));
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");

    const std::uint64_t size = file->size();
    const char* range_header = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
    const auto range = core::answer_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
    if (std::holds_alternative<core::UnsatisfiableRange>(range)) {
        soup_message_headers_replace(headers, "Content-Range", core::unsatisfied_content_range(size).c_str());
        finish_without_body(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
        return;
    }

    core::ByteSpan span{0, size == 0 ? 0 : size - 1};
    std::uint64_t length = size;
    unsigned status = SOUP_STATUS_OK;
    if (const auto* partial = std::get_if<core::ByteSpan>(&range)) {
        span = *partial;
        length = partial->length();
        status = SOUP_STATUS_PARTIAL_CONTENT;
        soup_message_headers_replace(headers, "Content-Range", core::content_range(span, size).c_str());
    }
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(length));
    if (head_only || length == 0) return;

    // Sent chunk by chunk and never kept: a 1 GB file costs one chunk of memory.
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_set_accumulate(body, FALSE);
    auto* stream = new BodyStream(std::move(*file), span.first, length, *listener_);
    g_object_set_data_full(G_OBJECT(message), "parlivo-body-stream", stream,
                           [](gpointer owned) { delete static_cast<BodyStream*>(owned); });
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(&BodyStream::on_wrote_chunk), stream);
    stream->queue_next_chunk(message);
}

}  // namespace parlivo::shell
