/*
 * Decides a Content-Type for served files by checking the signature bytes first and then the
 * file's extension, which is looked up in one of two tables. media_content_type falls back to
 * application/octet-stream. document_content_type answers nothing when neither check recognises
 * the file, so only the listed kinds of documents get a type.
 */
#include "core/content_type.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace parlivo::core {
namespace {

using TypeByExtension = std::pair<std::string_view, std::string_view>;

// Keys are lower-case and carry no dot, because extension_of lower-cases the extension before the
// exact comparison.
constexpr std::array media_types{
    TypeByExtension{"mp4", "video/mp4"},        TypeByExtension{"m4v", "video/mp4"},
    TypeByExtension{"m4a", "audio/mp4"},        TypeByExtension{"mov", "video/quicktime"},
    TypeByExtension{"webm", "video/webm"},      TypeByExtension{"mkv", "video/x-matroska"},
    TypeByExtension{"mp3", "audio/mpeg"},       TypeByExtension{"wav", "audio/wav"},
    TypeByExtension{"ogg", "audio/ogg"},        TypeByExtension{"opus", "audio/ogg"},
    TypeByExtension{"png", "image/png"},        TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"jpeg", "image/jpeg"},      TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"webp", "image/webp"},      TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"json", "application/json"}, TypeByExtension{"txt", "text/plain"},
};

constexpr std::array document_types{
    TypeByExtension{"html", "text/html"},
    TypeByExtension{"js", "text/javascript"},
    TypeByExtension{"css", "text/css"},
};

// QuickTime files without an "ftyp" box start directly with one of these atoms.
constexpr std::array<std::string_view, 6> quicktime_atoms{"moov", "mdat", "wide", "free", "skip", "pnot"};

// Only A to Z are changed, and bytes outside ASCII pass through untouched.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// The extension of the last path component, lower-cased; empty when there is none.
std::string extension_of(std::string_view path) {
    // Only '/' counts as a separator, so a backslash stays part of the name.
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // dot == 0 means a name such as ".webm" with no base, which counts as having no extension.
    // "clip.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    return ascii_lower(name.substr(dot + 1));
}

template <std::size_t N>
std::optional<std::string_view> type_for_extension(const std::array<TypeByExtension, N>& table, std::string_view path) {
    const std::string extension = extension_of(path);
    for (const auto& [known, type] : table) {
        if (known == extension) return type;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view leading_bytes) {
    // Checks run in order and the first match wins. starts_with simply answers false when the
    // input is shorter than the signature.
    if (leading_bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
    if (leading_bytes.starts_with("\x1A\x45\xDF\xA3")) return "video/webm";
    // ISO base media files carry the box type at bytes 4 to 7 and the major brand at bytes 8 to
    // 11. A brand of "qt  " (with two spaces) means QuickTime, and any other brand, such as
    // "isom", is reported as MP4.
    if (leading_bytes.size() >= 12 && leading_bytes.substr(4, 4) == "ftyp") {
        return leading_bytes.substr(8, 4) == "qt  " ? "video/quicktime" : "video/mp4";
    }
    // Without ftyp, an input of at least 8 bytes whose bytes 4 to 7 name one of the listed atoms
    // counts as QuickTime. PNG and WebM are checked first, so their signatures take precedence.
    if (leading_bytes.size() >= 8) {
        const std::string_view atom = leading_bytes.substr(4, 4);
        if (std::find(quicktime_atoms.begin(), quicktime_atoms.end(), atom) != quicktime_atoms.end()) {
            return "video/quicktime";
        }
    }
    return std::nullopt;
}

std::string_view media_content_type(std::string_view leading_bytes, std::string_view path) {
    if (const auto sniffed = sniff_content_type(leading_bytes)) return *sniffed;
    return type_for_extension(media_types, path).value_or("application/octet-stream");
}

std::optional<std::string_view> document_content_type(std::string_view leading_bytes, std::string_view path) {
    // The optional is returned as it stands, so a signature match such as image/png wins even for
    // a path ending in .html.
    if (const auto sniffed = sniff_content_type(leading_bytes)) return sniffed;
    return type_for_extension(document_types, path);
}

}  // namespace parlivo::core
