#pragma once

#include <string>
#include <string_view>

namespace parlivo::core::json {

// Appends `value` as a JSON string: the quote, the backslash and control characters escaped,
// every other character (non-ASCII included) copied as it is.
void append_string(std::string& out, std::string_view value);

// `value` as a JSON string.
[[nodiscard]] std::string quote(std::string_view value);

}  // namespace parlivo::core::json
