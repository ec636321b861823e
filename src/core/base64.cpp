#include "core/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace parlivo::core {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t invalid = 0xFFFFFFFF;

// One table per position in a group of four: each holds the character's six bits already
// shifted into place within the three output bytes (first output byte lowest, so that a
// little-endian store writes them in order), or all ones for characters outside the
// alphabet, so a single OR over the group both decodes it and flags any fault.
struct DecodeTables {
    std::array<std::array<std::uint32_t, 256>, 4> shifted{};
};

constexpr DecodeTables make_tables() {
    DecodeTables tables;
    for (auto& table : tables.shifted) table.fill(invalid);
    for (std::uint32_t value = 0; value < alphabet.size(); ++value) {
        const auto c = static_cast<unsigned char>(alphabet[value]);
        // Bits of the 24-bit group, big-endian: c0 = 23..18, c1 = 17..12, c2 = 11..6, c3 = 5..0.
        const std::uint32_t group[4] = {value << 18, value << 12, value << 6, value};
        for (std::size_t position = 0; position < 4; ++position) {
            const std::uint32_t g = group[position];
            // Swap the three bytes so the first output byte is the lowest.
            tables.shifted[position][c] = ((g >> 16) & 0xFF) | (g & 0xFF00) | ((g & 0xFF) << 16);
        }
    }
    return tables;
}

constexpr DecodeTables tables = make_tables();

std::uint32_t decode_group(const unsigned char* in) noexcept {
    return tables.shifted[0][in[0]] | tables.shifted[1][in[1]] | tables.shifted[2][in[2]] | tables.shifted[3][in[3]];
}

void store_group(std::uint32_t group, char* out) noexcept {
    out[0] = static_cast<char>(group & 0xFF);
    out[1] = static_cast<char>((group >> 8) & 0xFF);
    out[2] = static_cast<char>((group >> 16) & 0xFF);
}

bool in_alphabet(unsigned char c) noexcept { return tables.shifted[3][c] != invalid; }

std::string describe_character(unsigned char c) {
    if (c > ' ' && c < 0x7F) return std::string{'\'', static_cast<char>(c), '\''};
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', hex_digits[c >> 4], hex_digits[c & 0xF]};
}

#if defined(__x86_64__)
// Decodes 16 characters into 12 bytes per step with SSSE3 byte shuffles: the high nibble of each
// character picks the offset that maps its range of the alphabet onto 0..63, and nibble lookups
// flag characters outside the alphabet. Returns how many characters it consumed; it stops
// before the last group (which may hold padding) and before any block with a fault, which
// the table-driven loop then takes up.
__attribute__((target("ssse3"))) std::size_t decode_blocks_ssse3(const unsigned char* in, std::size_t length, char* out) {
    // Bit sets per low and high nibble: a character is outside the alphabet when they meet.
    const __m128i lo_classes = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i hi_classes = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10);
    // Offset to add per high nibble; '/' shares its nibble with '+' and is moved one slot down.
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble_mask = _mm_set1_epi8(0x0F);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i pack_pairs = _mm_set1_epi32(0x01400140);
    const __m128i pack_quads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

    std::size_t done = 0;
    // Each step stores 16 bytes of which 12 count, so it needs room for 4 more: keep the last
    // group and at least one further block of input out of this loop.
    while (done + 16 + 4 < length) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i hi = _mm_and_si128(_mm_srli_epi32(chars, 4), nibble_mask);
        const __m128i lo = _mm_and_si128(chars, nibble_mask);
        const __m128i faults = _mm_and_si128(_mm_shuffle_epi8(lo_classes, lo), _mm_shuffle_epi8(hi_classes, hi));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) != 0xFFFF) break;
        const __m128i offset = _mm_shuffle_epi8(offsets, _mm_add_epi8(_mm_cmpeq_epi8(chars, slash), hi));
        const __m128i sextets = _mm_add_epi8(chars, offset);
        const __m128i pairs = _mm_maddubs_epi16(sextets, pack_pairs);
        const __m128i groups = _mm_madd_epi16(pairs, pack_quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done / 4 * 3), _mm_shuffle_epi8(groups, order));
        done += 16;
    }
    return done;
}
#endif

// Finds the first fault when the fast path has seen one somewhere.
std::string describe_fault(std::string_view text) {
    std::size_t padding_start = text.size();
    if (text.ends_with("==")) padding_start -= 2;
    else if (text.ends_with("=")) padding_start -= 1;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (in_alphabet(c)) continue;
        if (c == '=' && i >= padding_start) continue;
        if (c == '=') return "misplaced padding '=' at offset " + std::to_string(i);
        return "invalid character " + describe_character(c) + " at offset " + std::to_string(i);
    }
    if (text.size() % 4 != 0) {
        return "invalid length " + std::to_string(text.size()) + ": Base64 text is padded with '=' to a multiple of 4";
    }
    // Everything is in place, so the last character carries bits that padding cuts off.
    const std::size_t last = padding_start - 1;
    return "invalid last character " + describe_character(static_cast<unsigned char>(text[last])) + " at offset " +
           std::to_string(last) + ": its unused bits must be zero";
}

// Decodes `groups` groups that hold no padding into 3 bytes each; false on any fault.
bool decode_plain_groups(const unsigned char* in, std::size_t groups, char* out) noexcept {
    std::size_t group = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) group = decode_blocks_ssse3(in, 4 * groups, out) / 4;
#endif
    // Faults are collected with one OR per group and looked at once, which keeps the loop
    // free of branches.
    std::uint32_t faults = 0;
    for (; group + 4 < groups; group += 4) {
        const std::uint32_t words[4] = {decode_group(in + 4 * group), decode_group(in + 4 * group + 4),
                                        decode_group(in + 4 * group + 8), decode_group(in + 4 * group + 12)};
        for (std::size_t k = 0; k < 4; ++k) {
            faults |= words[k];
            // Four bytes are stored per group; the next group overwrites the spare one.
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out + 3 * (group + k), &words[k], 4);
            } else {
                store_group(words[k], out + 3 * (group + k));
            }
        }
    }
    for (; group < groups; ++group) {
        const std::uint32_t value = decode_group(in + 4 * group);
        faults |= value;
        store_group(value, out + 3 * group);
    }
    return (faults & 0xFF000000) == 0;
}

// Decodes the last group, whose padding leaves 1 or 2 bytes; the bits that padding cuts off
// must be zero. Returns the bytes written, or nothing on a fault.
std::optional<std::size_t> decode_last_group(const unsigned char* in, std::size_t padding, char* out) noexcept {
    const unsigned char zero = 'A';
    const unsigned char group[4] = {in[0], in[1], padding == 2 ? zero : in[2], padding >= 1 ? zero : in[3]};
    const std::uint32_t value = decode_group(group);
    const std::uint32_t cut_off_bits = padding == 2 ? 0xFFFF00 : padding == 1 ? 0xFF0000 : 0;
    if ((value & 0xFF000000) != 0 || (value & cut_off_bits) != 0) return std::nullopt;
    store_group(value, out);
    return 3 - padding;
}

std::size_t padding_of(std::string_view text) noexcept { return text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0; }

}  // namespace

std::expected<void, std::string> decode_base64_in_pieces(std::string_view text,
                                                         const std::function<void(std::string_view)>& consume) {
    if (text.empty()) return {};
    if (text.size() % 4 != 0) return std::unexpected(describe_fault(text));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t plain_groups = text.size() / 4 - 1;

    // 1 MiB of text at a time: the decoded piece is still in the cache when it is consumed.
    constexpr std::size_t piece_groups = 256 * 1024;
    const std::size_t buffer_size = 3 * std::min(plain_groups + 1, piece_groups);
    const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    for (std::size_t first = 0; first < plain_groups; first += piece_groups) {
        const std::size_t groups = std::min(piece_groups, plain_groups - first);
        if (!decode_plain_groups(in + 4 * first, groups, buffer.get())) return std::unexpected(describe_fault(text));
        consume({buffer.get(), 3 * groups});
    }
    const auto last = decode_last_group(in + 4 * plain_groups, padding_of(text), buffer.get());
    if (!last) return std::unexpected(describe_fault(text));
    consume({buffer.get(), *last});
    return {};
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    const auto decoded = decode_base64_in_pieces(text, [&](std::string_view piece) { bytes.append(piece); });
    if (!decoded) return std::unexpected(decoded.error());
    return bytes;
}

}  // namespace parlivo::core
