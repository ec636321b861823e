// The Base64 decoder against a plain reference: the same texts accepted with the same bytes,
// whole or in pieces, and bytes encoded by the reference come back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base64.hpp"
#include "fuzz_check.hpp"

using parlivo::fuzz::require;

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// RFC 4648 section 4, one bit at a time: length a multiple of four, "=" only as the last one or
// two characters, and the bits that padding leaves over all zero.
std::optional<std::string> reference_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with('=')) padding = 1;
    std::string bytes;
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
        }
        bits &= (1U << bit_count) - 1;
    }
    if (bits != 0) return std::nullopt;
    return bytes;
}

std::string reference_encode(std::string_view bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = 0;
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text.push_back(i <= count ? alphabet[(group >> (18 - 6 * i)) & 0x3F] : '=');
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto decoded = parlivo::core::decode_base64(input);
    const auto expected = reference_decode(input);
    require(decoded.has_value() == expected.has_value(), "accepts exactly the texts the reference accepts");
    if (decoded) require(*decoded == *expected, "decodes to the reference's bytes");
    if (!decoded) require(!decoded.error().empty(), "a refusal says where");

    std::string joined;
    const auto in_pieces = parlivo::core::decode_base64_in_pieces(input, [&](std::string_view piece) { joined += piece; });
    require(in_pieces.has_value() == decoded.has_value(), "pieces accept what the whole accepts");
    if (in_pieces) require(joined == *decoded, "pieces join to the whole");
    if (!in_pieces) require(in_pieces.error() == decoded.error(), "pieces refuse with the same text");

    const auto round_trip = parlivo::core::decode_base64(reference_encode(input));
    require(round_trip && *round_trip == input, "encoded bytes decode to themselves");
    return 0;
}
