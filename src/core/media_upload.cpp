/*
 * Turns an upload URL's query into a MediaUpload, and writes the refusal texts for uploads that
 * are too large or would fill the disk. parse_media_upload_query splits the query on '&' and '='
 * and percent-decodes each name and value. It then matches each name to its slot in upload_names
 * and reads the level with whole_number. The size texts share the mebibyte helpers, which round
 * needed sizes up and sizes on hand down.
 */
#include "core/media_upload.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "core/percent_decoding.hpp"

namespace parlivo::core {
namespace {

// The index of each name is the slot its value takes in parse_media_upload_query: 0 patient, 1
// level, 2 kind, 3 MIME type.
constexpr std::array<std::string_view, 4> upload_names{"patientId", "levelId", "kind", "mimeType"};

std::string refusal(std::string_view what, std::string_view name) {
    return "Invalid media upload: " + std::string(what) + " `" + std::string(name) + "`";
}

// Decimal with an optional minus sign, as the save command reads level numbers.
constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;

// Needs round up and free space rounds down, so the text never understates a shortfall: 1 byte
// reads as "1 MiB" needed, and 1.5 MiB free reads as "1 MiB".
std::string mebibytes_rounded_up(std::uint64_t bytes) { return std::to_string((bytes + mebibyte - 1) / mebibyte) + " MiB"; }
std::string mebibytes_rounded_down(std::uint64_t bytes) { return std::to_string(bytes / mebibyte) + " MiB"; }

std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only base-10 digits with an optional leading minus, filling the whole text and within int64
    // range, are accepted: "-3" gives -3, but "+3", " 3", "3x" and "9223372036854775808" give
    // nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string upload_too_large_text() {
    return "Could not save recording: it is larger than " + mebibytes_rounded_down(max_upload_bytes) +
           ", the most one save can take";
}

std::expected<void, std::string> check_upload_space(std::uint64_t length, std::uint64_t free_bytes) {
    // The margin is compared first so the unsigned subtraction cannot wrap; with 200 MiB free and
    // the 128 MiB margin, uploads up to 72 MiB pass.
    if (free_bytes >= upload_free_space_margin && length <= free_bytes - upload_free_space_margin) return {};
    return std::unexpected("Could not save recording: not enough free disk space: it needs " + mebibytes_rounded_up(length) +
                           ", " + mebibytes_rounded_down(free_bytes) + " are free and " +
                           mebibytes_rounded_down(upload_free_space_margin) + " must stay free");
}

std::expected<MediaUpload, std::string> parse_media_upload_query(std::string_view query) {
    std::array<std::optional<std::string>, upload_names.size()> values;
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        // Only the first '=' splits the pair, so a value may contain '='; a pair without '=' gives
        // an empty value, and an empty pair from "&&" gives an empty name that matches nothing.
        const std::size_t equals = std::min(pair.find('='), pair.size());
        const std::string name = percent_decode(pair.substr(0, equals));
        for (std::size_t i = 0; i < upload_names.size(); ++i) {
            if (name != upload_names[i]) continue;
            if (values[i]) return std::unexpected(refusal("repeated", name));
            values[i] = percent_decode(pair.substr(std::min(equals + 1, pair.size())));
        }
    }
    for (std::size_t i = 0; i < upload_names.size(); ++i) {
        if (!values[i]) return std::unexpected(refusal("missing", upload_names[i]));
    }
    const auto level = whole_number(*values[1]);
    if (!level) return std::unexpected(refusal("not a whole number:", "levelId"));
    return MediaUpload{std::move(*values[0]), *level, std::move(*values[2]), std::move(*values[3])};
}

}  // namespace parlivo::core
