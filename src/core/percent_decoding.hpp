#pragma once

#include <string>
#include <string_view>

namespace parlivo::core {

// Decodes %XX escapes into raw bytes. A '%' not followed by two hex digits is kept as is,
// so a malformed escape can never turn into a different, valid path.
[[nodiscard]] std::string percent_decode(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

}  // namespace parlivo::core
