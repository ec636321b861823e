// Percent decoding against a plain reference, and the UTF-8 repair: its output is always
// well-formed, and well-formed text passes through unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/percent_decoding.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

using parlivo::fuzz::require;

namespace {

int hex_digit(char c) {
    const std::string_view digits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// "%" and two hex digits make one byte; anything else, a lone "%" included, stays as it is.
std::string reference_decode(std::string_view text) {
    std::string bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '%' && at + 2 < text.size() && hex_digit(text[at + 1]) >= 0 && hex_digit(text[at + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2])));
            at += 3;
        } else {
            bytes.push_back(text[at]);
            at += 1;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = parlivo::core::percent_decode(input);
    require(decoded == reference_decode(input), "decodes as the reference does");

    const std::string repaired = parlivo::core::to_valid_utf8(decoded);
    require(!parlivo::core::find_invalid_utf8(repaired), "the repair leaves well-formed UTF-8");
    const bool well_formed = !parlivo::core::find_invalid_utf8(decoded);
    require(well_formed == (repaired == decoded), "well-formed text passes unchanged, and only that");
    return 0;
}
