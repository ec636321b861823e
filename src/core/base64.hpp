#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace parlivo::core {

// Decodes standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of four required,
// leftover bits zero). Nothing else is accepted: no whitespace, no URL-safe alphabet.
// The error names the offending character and its offset, or the length or padding fault.
[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

// The same decoding, a piece at a time: `consume` gets each decoded piece in order, so that a
// large payload never needs a second full copy in memory. A fault stops the decoding and is
// returned; the pieces consumed before it are then to be discarded.
[[nodiscard]] std::expected<void, std::string> decode_base64_in_pieces(
    std::string_view text, const std::function<void(std::string_view)>& consume);

}  // namespace parlivo::core
