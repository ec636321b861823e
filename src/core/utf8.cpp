/*
 * Checks, trims and repairs UTF-8 held in string_views. utf8_sequence_length is the one validator
 * the other functions use. find_invalid_utf8 scans with it after skipping ASCII eight bytes at a
 * time. trim_unicode_whitespace decodes only the sequences it accepts. repair_utf8 copies the
 * accepted sequences and turns each refused byte into U+FFFD.
 */
#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace parlivo::core {
namespace {

// The top bit of each byte in a 64-bit word; a zero AND with this means all eight bytes are ASCII.
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// Assembles the code point of a sequence that utf8_sequence_length has already accepted with this
// length, and checks nothing itself. Example: C3 A9 with length 2 gives ((0xC3 & 0x1F) << 6) |
// (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9.
std::uint32_t decode_at(std::string_view text, std::size_t length) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU);
    case 3: return ((byte(0) & 0x0FU) << 12) | ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU);
    default: return ((byte(0) & 0x07U) << 18) | ((byte(1) & 0x3FU) << 12) | ((byte(2) & 0x3FU) << 6) | (byte(3) & 0x3FU);
    }
}

// The code points of the White_Space property that trimming removes; U+2000 through U+200A are the
// one range, and the rest are listed singly.
bool is_unicode_whitespace(std::uint32_t code_point) noexcept {
    switch (code_point) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

}  // namespace

// Only the second byte's allowed range depends on the lead byte; the later bytes need just the
// 10xxxxxx form. C0, C1, F5 to FF and a lone continuation byte are never accepted as a lead.
std::size_t utf8_sequence_length(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;         // overlong
        else if (lead == 0xED) high = 0x9F;   // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;         // overlong
        else if (lead == 0xF4) high = 0x8F;   // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid, so a truncated last character
    // yields 0.
    if (text.size() < length) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII is by far the common case: skip it eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            // Any byte with its top bit set ends the fast path, and the byte-by-byte code below
            // takes over from the start of that word.
            if ((word & high_bits) != 0) break;
            i += 8;
        }
        if (i >= text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text.substr(i));
        // The offset reported is that of the sequence's first byte, even when a later byte of it
        // is the one out of range.
        if (length == 0) return i;
        i += length;
    }
    return std::nullopt;
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0 || !is_unicode_whitespace(decode_at(text, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::string_view last = text.substr(start);
        const std::size_t length = utf8_sequence_length(last);
        // A last character that is malformed, or followed by stray continuation bytes, gives a
        // length other than last.size(), and trimming stops there.
        if (length != last.size() || !is_unicode_whitespace(decode_at(last, length))) break;
        text.remove_suffix(length);
    }
    return text;
}

std::string path_to_text(const std::filesystem::path& path) { return repair_utf8(path.native()); }

std::string repair_utf8(std::string_view bytes) {
    // Valid input is copied unchanged in one step. Otherwise each refused byte is replaced on its
    // own, so C3 followed by 41 becomes U+FFFD then A.
    if (!find_invalid_utf8(bytes)) return std::string(bytes);
    std::string text;
    // Each replaced byte grows the output by two bytes, so the extra room covers the first four
    // replacements without a reallocation.
    text.reserve(bytes.size() + 8);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t length = utf8_sequence_length(rest);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            rest.remove_prefix(1);
        } else {
            text.append(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    return text;
}

}  // namespace parlivo::core
