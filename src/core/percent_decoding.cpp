/*
 * Decodes percent escapes and replaces bytes that are not valid UTF-8, each in a single pass over
 * the input.
 */
#include "core/percent_decoding.hpp"

#include <optional>

#include "core/utf8.hpp"

namespace parlivo::core {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoding is one pass: "a%2Fb" gives "a/b", "%2541" gives "%41" with no second decoding,
        // and "%4" or "%zz" stay as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                decoded.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::string to_valid_utf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string valid;
    valid.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = utf8_sequence_length(bytes.substr(at));
        // A zero length counts as invalid: one replacement is written and only a single byte is
        // skipped, so n such bytes give n replacements.
        if (length == 0) {
            valid.append(replacement);
            ++at;
        } else {
            valid.append(bytes.substr(at, length));
            at += length;
        }
    }
    return valid;
}

}  // namespace parlivo::core
