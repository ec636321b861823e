#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace parlivo::core {

// Decodes standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of four required,
// leftover bits zero). Nothing else is accepted: no whitespace, no URL-safe alphabet.
// The error names the offending character and its offset, or the length or padding fault.
[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace parlivo::core
