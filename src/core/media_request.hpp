#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace parlivo::core {

// What the loopback media server knows of a request once its head is in, before any body.
struct MediaRequestHead {
    std::string_view method;
    std::string_view path;                        // as sent, still percent-encoded
    std::optional<std::string_view> host;         // the Host header
    std::optional<std::uint64_t> content_length;  // absent when none was given
    bool chunked = false;                         // a chunked body of unknown length
};

// Who the server is this run: its Host ("127.0.0.1:<port>") and the random path token.
struct MediaServerIdentity {
    std::string_view authority;
    std::string_view token;
};

enum class MediaRoute {
    read,    // GET or HEAD of a file: "/<token>/<percent-encoded absolute path>"
    upload,  // "/<token>/upload": PUT with the file's bytes, or its CORS preflight
};

struct AdmittedMediaRequest {
    MediaRoute route;
    std::string_view file_path;  // read route: the part after the token, still encoded
};

// A request the server answers at once, without reading a byte of its body, and then closes.
struct MediaRequestRefusal {
    unsigned status;
    std::string text;  // the body; empty for requests that carry no token
};

// Decides from the head alone whether a request may go on: it must name this run's Host and
// token, and only an upload may carry a body, of a stated length within max_upload_bytes.
[[nodiscard]] std::expected<AdmittedMediaRequest, MediaRequestRefusal> screen_media_request(const MediaRequestHead& head,
                                                                                    const MediaServerIdentity& server);

}  // namespace parlivo::core
