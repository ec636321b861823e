#include "core/media_request.hpp"

#include "core/media_upload.hpp"

namespace parlivo::core {
namespace {

constexpr unsigned bad_request = 400;
constexpr unsigned not_found = 404;
constexpr unsigned length_required = 411;
constexpr unsigned payload_too_large = 413;

bool has_body(const MediaRequestHead& head) {
    return head.chunked || head.content_length.value_or(0) > 0;
}

}  // namespace

std::expected<AdmittedMediaRequest, MediaRequestRefusal> screen_media_request(const MediaRequestHead& head,
                                                                      const MediaServerIdentity& server) {
    // Another Host means a page that reached the loopback port through a name of its own
    // (DNS rebinding); the token alone should not be all that stops it.
    if (head.host != server.authority) return std::unexpected(MediaRequestRefusal{bad_request, {}});

    // "/<token>/", then the route.
    const std::size_t token_end = server.token.size() + 1;
    const bool has_token = head.path.size() > token_end && head.path[0] == '/' &&
                           head.path.substr(1, server.token.size()) == server.token && head.path[token_end] == '/';
    if (!has_token) return std::unexpected(MediaRequestRefusal{not_found, {}});
    const std::string_view rest = head.path.substr(token_end + 1);

    if (rest != "upload" || head.method != "PUT") {
        if (has_body(head)) return std::unexpected(MediaRequestRefusal{payload_too_large, {}});
        if (rest == "upload") return AdmittedMediaRequest{MediaRoute::upload, {}};
        return AdmittedMediaRequest{MediaRoute::read, rest};
    }
    // The page's uploads always state their length; one that does not could be endless.
    if (head.chunked || !head.content_length) {
        return std::unexpected(MediaRequestRefusal{length_required, "Could not save recording: the upload did not state its length"});
    }
    if (*head.content_length > max_upload_bytes) return std::unexpected(MediaRequestRefusal{payload_too_large, upload_too_large_text()});
    return AdmittedMediaRequest{MediaRoute::upload, {}};
}

}  // namespace parlivo::core
