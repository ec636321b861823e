#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parlivo::core {

// Offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or nothing when all of it is valid.
[[nodiscard]] std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept;

// Length of the well-formed UTF-8 sequence that starts at `text[0]`, or 0 when it is not one.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text) noexcept;

// `text` without leading and trailing characters of the Unicode White_Space property.
// Expects well-formed UTF-8.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// `bytes` as text: every byte that does not belong to well-formed UTF-8 becomes U+FFFD.
[[nodiscard]] std::string repair_utf8(std::string_view bytes);

// A path as text for the page: bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string path_to_text(const std::filesystem::path& path);

}  // namespace parlivo::core
