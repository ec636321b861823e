#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace parlivo::core {

// How to answer a request for a file of a known size, given its Range header.
struct WholeFile {};                 // 200 with every byte
struct ByteSpan {                    // 206 with bytes first..last, both inclusive
    std::uint64_t first;
    std::uint64_t last;
    [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
    bool operator==(const ByteSpan&) const = default;
};
struct UnsatisfiableRange {};        // 416

using RangeAnswer = std::variant<WholeFile, ByteSpan, UnsatisfiableRange>;

// Reads a single "bytes=" range. A missing or malformed header, another unit, or a
// list of several ranges is ignored and the whole file is sent, as HTTP allows.
[[nodiscard]] RangeAnswer answer_range(std::optional<std::string_view> range_header, std::uint64_t file_size);

// Value of the Content-Range header: "bytes 0-99/1000" for a span, "bytes */1000" for a 416.
[[nodiscard]] std::string content_range(const ByteSpan& span, std::uint64_t file_size);
[[nodiscard]] std::string unsatisfied_content_range(std::uint64_t file_size);

}  // namespace parlivo::core
