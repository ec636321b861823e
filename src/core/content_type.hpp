#pragma once

#include <optional>
#include <string_view>

namespace parlivo::core {

// How many leading bytes the signature checks look at.
inline constexpr std::size_t content_sniff_length = 64;

// The type announced by a file's leading bytes: MP4, QuickTime, WebM or PNG.
[[nodiscard]] std::optional<std::string_view> sniff_content_type(std::string_view leading_bytes);

// Type of a local media file: its signature, else its extension, else "application/octet-stream".
[[nodiscard]] std::string_view media_content_type(std::string_view leading_bytes, std::string_view path);

// Type of an interface document: its signature, else "html", "js" or "css" by extension.
[[nodiscard]] std::optional<std::string_view> document_content_type(std::string_view leading_bytes,
                                                                    std::string_view path);

}  // namespace parlivo::core
