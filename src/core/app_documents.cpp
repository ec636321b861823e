/*
 * Maps request URLs of the app's own scheme to interface documents. app_request_path cuts the
 * query, fragment, origin and one trailing slash, then percent-decodes. find_app_document tries
 * the path, its ".html" form and its "/index.html" form, then the entry document. It returns the
 * first one the source loads, typed by sniffing its first bytes.
 */
#include "core/app_documents.hpp"

#include <array>

#include "core/content_type.hpp"
#include "core/percent_decoding.hpp"

namespace parlivo::core {

bool is_app_url(std::string_view url) noexcept {
    if (!url.starts_with(app_origin)) return false;
    const std::string_view rest = url.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string app_request_path(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    // A URL of another origin yields an empty path and so is answered with the entry document.
    std::string_view path = url.starts_with(app_origin) ? url.substr(app_origin.size()) : std::string_view{};
    if (path.ends_with('/')) path.remove_suffix(1);

    std::string decoded = to_valid_utf8(percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    return decoded;
}

std::optional<AppDocument> find_app_document(std::string_view url, const DocumentSource& documents) {
    const std::string path = app_request_path(url);
    const std::array candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                std::string("/index.html")};
    for (const std::string& key : candidates) {
        std::optional<std::string> body = documents.load(key);
        if (!body) continue;

        const std::string_view head = std::string_view(*body).substr(0, content_sniff_length);
        // The requested name decides first; a fallback document whose requested name says
        // nothing is typed by its own name, so the page never gets an untyped answer.
        auto type = document_content_type(head, path);
        if (!type) type = document_content_type(head, key);
        return AppDocument{key, std::string(type.value_or("")), std::move(*body)};
    }
    return std::nullopt;
}

}  // namespace parlivo::core
