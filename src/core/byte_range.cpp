/*
 * Turns an HTTP Range header and a file size into one of three answers, and formats the matching
 * Content-Range values. answer_range trims the header, requires a case-blind "bytes=" unit and a
 * single range, then splits it at the dash into the suffix form or the first-last form. Any text
 * it cannot read falls back to the whole file rather than an error. Positions come from
 * parse_position, whose saturation to the largest 64-bit value lets an oversized first position
 * become unsatisfiable and an oversized last or suffix be clamped to the file's end.
 */
#include "core/byte_range.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace parlivo::core {
namespace {

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

// Drops only spaces and tabs from both ends; an all-blank text becomes empty.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only ASCII letters are folded, so "Bytes=" and "BYTES=" both pass as the unit.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

// A run of decimal digits; a value too large for 64 bits saturates, which the callers
// treat as "beyond any file".
std::optional<std::uint64_t> parse_position(std::string_view digits) {
    // An empty run or any non-digit, such as a sign or an inner blank, is no position, and the
    // caller then sends the whole file.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return unbounded;
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeAnswer answer_range(std::optional<std::string_view> range_header, std::uint64_t file_size) {
    if (!range_header) return WholeFile{};
    std::string_view header = trim(*range_header);
    if (!starts_with_ascii_nocase(header, "bytes=")) return WholeFile{};
    const std::string_view ranges = trim(header.substr(6));
    // Several ranges are not served one by one; the whole file answers them all.
    if (ranges.find(',') != std::string_view::npos) return WholeFile{};

    const auto dash = ranges.find('-');
    if (dash == std::string_view::npos) return WholeFile{};
    const std::string_view first_text = trim(ranges.substr(0, dash));
    const std::string_view last_text = trim(ranges.substr(dash + 1));

    if (first_text.empty()) {
        // Suffix form "-N": the last N bytes.
        const auto suffix = parse_position(last_text);
        if (!suffix) return WholeFile{};
        // "-0" asks for no bytes and an empty file has no last bytes, so both get 416. "-500" on a
        // 200-byte file gives length 200, the span 0-199.
        if (*suffix == 0 || file_size == 0) return UnsatisfiableRange{};
        const std::uint64_t length = std::min(*suffix, file_size);
        return ByteSpan{file_size - length, file_size - 1};
    }

    const auto first = parse_position(first_text);
    if (!first) return WholeFile{};
    std::uint64_t last = unbounded;
    if (!last_text.empty()) {
        const auto parsed_last = parse_position(last_text);
        // A last position below the first, as in "10-5", makes the header invalid, so it is
        // ignored rather than answered with 416.
        if (!parsed_last || *parsed_last < *first) return WholeFile{};
        last = *parsed_last;
    }
    // An empty file always ends here, so file_size - 1 below never wraps. For a 1000-byte file
    // "1000-" gives 416 and "0-5000" is clamped to 0-999.
    if (*first >= file_size) return UnsatisfiableRange{};
    return ByteSpan{*first, std::min(last, file_size - 1)};
}

std::string content_range(const ByteSpan& span, std::uint64_t file_size) {
    return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" + std::to_string(file_size);
}

std::string unsatisfied_content_range(std::uint64_t file_size) {
    return "bytes */" + std::to_string(file_size);
}

}  // namespace parlivo::core
