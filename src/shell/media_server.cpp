#include "shell/media_server.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "core/app_documents.hpp"
#include "core/byte_range.hpp"
#include "core/content_type.hpp"
#include "core/percent_decoding.hpp"
#include "shell/media_upload.hpp"

namespace parlivo::shell {
namespace {

// Large enough to keep the socket busy, small enough that one read never stalls the window.
constexpr std::size_t chunk_size = 256 * 1024;

std::expected<std::string, std::string> random_token() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string("no system randomness: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token.push_back(hex[byte >> 4]);
        token.push_back(hex[byte & 0x0F]);
    }
    return token;
}

void finish_without_body(SoupServerMessage* message, unsigned status) {
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), 0);
}

// The part of a file still to be sent for one response; it lives as long as its message.
class BodyStream {
public:
    BodyStream(core::MediaFile file, std::uint64_t offset, std::uint64_t remaining)
        : file_(std::move(file)), offset_(offset), remaining_(remaining) {}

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
            if (GSocket* socket = soup_server_message_get_socket(message)) g_socket_close(socket, nullptr);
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
};

}  // namespace

MediaServer::MediaServer(const core::AppFolders& folders, GObjectPtr<SoupServer> server, std::string token)
    : folders_(folders), server_(std::move(server)), token_(std::move(token)) {
    soup_server_add_early_handler(server_.get(), nullptr, &MediaServer::on_request_headers, this, nullptr);
    soup_server_add_handler(server_.get(), nullptr, &MediaServer::on_request, this, nullptr);
    GSList* uris = soup_server_get_uris(server_.get());
    const int port = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    base_url_ = "http://127.0.0.1:" + std::to_string(port) + "/" + token_ + "/";
}

MediaServer::~MediaServer() {
    soup_server_remove_handler(server_.get(), nullptr);
    soup_server_disconnect(server_.get());
}

std::expected<std::unique_ptr<MediaServer>, std::string> MediaServer::start(const core::AppFolders& folders) {
    auto token = random_token();
    if (!token) return std::unexpected("could not start the media server: " + token.error());

    // Raw paths: the file path arrives percent-encoded and is decoded exactly once, by us,
    // so "%2F" and ".." are judged by the scope rules rather than by the server.
    GObjectPtr<SoupServer> server(soup_server_new("server-header", nullptr, "raw-paths", TRUE, nullptr));
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen(server.get(), address, static_cast<SoupServerListenOptions>(0), &error)) {
        return std::unexpected(std::string("could not start the media server: ") + error->message);
    }
    return std::unique_ptr<MediaServer>(new MediaServer(folders, std::move(server), std::move(*token)));
}

void MediaServer::on_request_headers(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                     gpointer self) {
    const auto* server = static_cast<const MediaServer*>(self);
    if (soup_server_message_get_method(message) != std::string_view(SOUP_METHOD_PUT) || !server->is_upload(message)) {
        return;
    }
    // Set here too: a refusal answered before the body skips the later handler.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Access-Control-Allow-Origin",
                                 std::string(core::app_origin).c_str());
    begin_media_upload(message, server->folders_);
}

void MediaServer::on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    static_cast<const MediaServer*>(self)->answer(message);
}

bool MediaServer::is_upload(SoupServerMessage* message) const {
    return g_uri_get_path(soup_server_message_get_uri(message)) == "/" + token_ + "/upload";
}

std::expected<core::MediaScope, std::string> MediaServer::current_scope() const {
    auto resources = folders_.resource_dir();
    if (!resources) return std::unexpected(resources.error());
    auto app_data = folders_.app_data_dir();
    if (!app_data) return std::unexpected(app_data.error());
    return core::MediaScope::for_app(*resources, *app_data);
}

void MediaServer::answer(SoupServerMessage* message) const {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // Every answer, refusals included, lets the page read it, so media drawn into a canvas
    // leaves the canvas untainted.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(core::app_origin).c_str());

    if (is_upload(message)) {
        const std::string_view method = soup_server_message_get_method(message);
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
    answer_read(message);
}

void MediaServer::answer_read(SoupServerMessage* message) const {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    const std::string_view method = soup_server_message_get_method(message);
    const bool head_only = method == SOUP_METHOD_HEAD;
    // Still percent-encoded, so the token's separator cannot be confused with the file
    // path's own slashes.
    const std::string_view url_path = g_uri_get_path(soup_server_message_get_uri(message));
    const std::string prefix = "/" + token_ + "/";
    if (!url_path.starts_with(prefix)) {
        finish_without_body(message, SOUP_STATUS_NOT_FOUND);
        return;
    }
    if (!head_only && method != SOUP_METHOD_GET) {
        soup_message_headers_replace(headers, "Allow", "GET, HEAD");
        finish_without_body(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
        return;
    }
    const auto scope = current_scope();
    if (!scope) {
        finish_without_body(message, SOUP_STATUS_NOT_FOUND);
        return;
    }
    auto file = core::MediaFile::open(*scope, core::percent_decode(url_path.substr(prefix.size())));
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
    auto* stream = new BodyStream(std::move(*file), span.first, length);
    g_object_set_data_full(G_OBJECT(message), "parlivo-body-stream", stream,
                           [](gpointer owned) { delete static_cast<BodyStream*>(owned); });
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(&BodyStream::on_wrote_chunk), stream);
    stream->queue_next_chunk(message);
}

}  // namespace parlivo::shell
