#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace parlivo::core::json {

enum class NonAscii { stop, pass };

// Offset of the first byte at or after `from` that a JSON string cannot hold as it is (the
// quote, the backslash, a control character), and with NonAscii::stop of the first byte above
// 0x7F too; `text.size()` when there is none. Looks at eight bytes per step.
template <NonAscii non_ascii>
[[nodiscard]] std::size_t find_string_special(std::string_view text, std::size_t from) noexcept {
    constexpr auto repeat = [](unsigned char byte) { return 0x0101010101010101ULL * byte; };
    constexpr std::uint64_t high_bits = repeat(0x80);
    // Flags bytes below `bound` (at most 0x80). Bytes above a flagged one may be flagged
    // falsely through the borrow, so only the lowest flag counts.
    constexpr auto below = [=](std::uint64_t word, unsigned char bound) {
        return (word - repeat(bound)) & ~word & high_bits;
    };
    const char* data = text.data();
    const std::size_t size = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        while (from + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + from, sizeof word);
            std::uint64_t special = below(word ^ repeat('"'), 1) | below(word ^ repeat('\\'), 1) | below(word, 0x20);
            if constexpr (non_ascii == NonAscii::stop) special |= word & high_bits;
            if (special != 0) return from + static_cast<std::size_t>(std::countr_zero(special) / 8);
            from += 8;
        }
    }
    for (; from < size; ++from) {
        const auto c = static_cast<unsigned char>(data[from]);
        if (c == '"' || c == '\\' || c < 0x20 || (non_ascii == NonAscii::stop && c >= 0x80)) return from;
    }
    return size;
}

}  // namespace parlivo::core::json
