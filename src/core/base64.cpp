#include "core/base64.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    if (text.empty()) return std::string();
    if (text.size() % 4 != 0) return std::unexpected(describe_fault(text));

    const std::size_t groups = text.size() / 4;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;

    std::string out;
    bool valid = true;
    out.resize_and_overwrite(groups * 3, [&](char* data, std::size_t) {
        // All groups but the last never hold padding. Faults are collected with one OR per
        // group and only looked for once at the end, which keeps the loop branch-free.
        std::uint32_t faults = 0;
        std::size_t group = 0;
        for (; group + 4 < groups; group += 4) {
            const std::uint32_t a = decode_group(in + 4 * group);
            const std::uint32_t b = decode_group(in + 4 * group + 4);
            const std::uint32_t c = decode_group(in + 4 * group + 8);
            const std::uint32_t d = decode_group(in + 4 * group + 12);
            faults |= a | b | c | d;
            // Four bytes are stored for each group and the next group overwrites the spare one.
            const std::uint32_t words[4] = {a, b, c, d};
            for (std::size_t k = 0; k < 4; ++k) {
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(data + 3 * (group + k), &words[k], 4);
                } else {
                    store_group(words[k], data + 3 * (group + k));
                }
            }
        }
        for (; group + 1 < groups; ++group) {
            const std::uint32_t value = decode_group(in + 4 * group);
            faults |= value;
            store_group(value, data + 3 * group);
        }
        if ((faults & 0xFF000000) != 0) {
            valid = false;
            return std::size_t{0};
        }

        // The last group, with its padding.
        const unsigned char* last = in + 4 * group;
        const unsigned char tail[4] = {last[0], last[1], padding == 2 ? static_cast<unsigned char>('A') : last[2],
                                       padding >= 1 ? static_cast<unsigned char>('A') : last[3]};
        const std::uint32_t value = decode_group(tail);
        const std::uint32_t unused_bits = padding == 2 ? 0xFFFF00 : padding == 1 ? 0xFF0000 : 0;
        if ((value & 0xFF000000) != 0 || (value & unused_bits) != 0) {
            valid = false;
            return std::size_t{0};
        }
        store_group(value, data + 3 * group);
        return groups * 3 - padding;
    });
    if (!valid) return std::unexpected(describe_fault(text));
    return out;
}

}  // namespace parlivo::core
