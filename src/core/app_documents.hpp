#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parlivo::core {

// The page's origin: the application scheme with its one fixed host.
inline constexpr std::string_view app_scheme = "parlivo";
inline constexpr std::string_view app_origin = "parlivo://app";
inline constexpr std::string_view app_entry_url = "parlivo://app/index.html";

// Whether a URL lies in the app's origin, the only place the window may show.
[[nodiscard]] bool is_app_url(std::string_view url) noexcept;

// The interface documents, keyed by absolute path ("/index.html", "/assets/index-….js"),
// handed out uncompressed.
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    [[nodiscard]] virtual std::optional<std::string> load(std::string_view key) const = 0;
};

struct AppDocument {
    std::string key;           // the table entry served
    std::string content_type;  // empty when neither content nor name tell it
    std::string body;
};

// The path a request URL asks for, without its leading "/": query and fragment cut, the
// origin removed, one trailing "/" dropped, percent-decoded (invalid UTF-8 replaced), and
// "index.html" for an empty path.
[[nodiscard]] std::string app_request_path(std::string_view url);

// The document that answers a request URL: the path itself, else the path with ".html",
// else the path with "/index.html", else the entry document. Empty only when the table
// has no entry document at all.
[[nodiscard]] std::optional<AppDocument> find_app_document(std::string_view url, const DocumentSource& documents);

}  // namespace parlivo::core
