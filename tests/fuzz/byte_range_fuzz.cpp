// Range headers against files of any size: every 206 span lies inside the file, the
// Content-Range texts match the answer, and a header in the canonical form gets the answer
// HTTP gives it.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_range.hpp"
#include "fuzz_check.hpp"

using namespace parlivo::core;
using parlivo::fuzz::require;

namespace {

// Digits only and short enough never to overflow.
std::optional<std::uint64_t> small_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// RFC 9110 section 14.1.2 for "bytes=first-[last]" and "bytes=-suffix"; nothing for other forms.
std::optional<RangeAnswer> reference_answer(std::string_view header, std::uint64_t size) {
    if (!header.starts_with("bytes=")) return std::nullopt;
    const std::string_view range = header.substr(6);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view first_text = range.substr(0, dash);
    const std::string_view last_text = range.substr(dash + 1);
    if (first_text.empty()) {
        const auto suffix = small_number(last_text);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) return UnsatisfiableRange{};
        return ByteSpan{size - std::min(*suffix, size), size - 1};
    }
    const auto first = small_number(first_text);
    if (!first) return std::nullopt;
    std::optional<std::uint64_t> last;
    if (!last_text.empty()) {
        last = small_number(last_text);
        if (!last) return std::nullopt;
        if (*last < *first) return WholeFile{};  // invalid: ignored
    }
    if (*first >= size) return UnsatisfiableRange{};
    return ByteSpan{*first, last ? std::min(*last, size - 1) : size - 1};
}

std::string describe(const RangeAnswer& answer) {
    if (std::holds_alternative<WholeFile>(answer)) return "200";
    if (std::holds_alternative<UnsatisfiableRange>(answer)) return "416";
    const auto& span = std::get<ByteSpan>(answer);
    return "206 " + std::to_string(span.first) + "-" + std::to_string(span.last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first eight bytes give the file size, shifted by its own low six bits so that small
    // sizes come up as often as large ones; the rest is the header. Shorter inputs send none.
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, std::min<std::size_t>(size, sizeof raw));
    const std::uint64_t file_size = raw >> (raw & 63);
    const std::optional<std::string_view> header =
        size < sizeof raw ? std::nullopt
                          : std::optional(std::string_view(reinterpret_cast<const char*>(data) + sizeof raw, size - sizeof raw));

    const RangeAnswer answer = answer_range(header, file_size);
    if (!header) require(std::holds_alternative<WholeFile>(answer), "no header, the whole file");
    if (const auto* span = std::get_if<ByteSpan>(&answer)) {
        require(span->first <= span->last && span->last < file_size, "a span lies inside the file");
        require(span->length() == span->last - span->first + 1 && span->length() <= file_size, "a span's length fits");
        require(content_range(*span, file_size) == "bytes " + std::to_string(span->first) + "-" +
                                                       std::to_string(span->last) + "/" + std::to_string(file_size),
                "Content-Range names the span");
    }
    if (std::holds_alternative<UnsatisfiableRange>(answer)) {
        require(unsatisfied_content_range(file_size) == "bytes */" + std::to_string(file_size), "416 names the size");
    }
    if (header) {
        if (const auto expected = reference_answer(*header, file_size)) {
            require(describe(answer) == describe(*expected), "a canonical header gets the RFC's answer");
        }
    }
    return 0;
}
