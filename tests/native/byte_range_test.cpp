/*
 * Checks how answer_range turns an optional Range header and a file size into one of three
 * answers. It serves the whole file, serves one inclusive byte span clamped to the file, or
 * reports that the range cannot be satisfied. Malformed and multi-range headers fall back to the
 * whole file rather than to an error. A second test checks the Content-Range texts for a span and
 * for an unsatisfiable request.
 */
#include "core/byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "table_rows.hpp"

namespace {

using parlivo::core::answer_range;
using parlivo::core::ByteSpan;
using parlivo::core::RangeAnswer;
using parlivo::core::UnsatisfiableRange;
using parlivo::core::WholeFile;

struct RangeCase {
    std::string_view name;
    // nullopt stands for a request without the header.
    std::optional<std::string_view> header;
    std::uint64_t size;
    RangeAnswer expected;
};

class ByteRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ByteRangeTest, AnswersTheHeader) {
    const RangeCase& c = GetParam();
    const RangeAnswer answer = answer_range(c.header, c.size);
    // Comparing the alternative index first tells WholeFile from UnsatisfiableRange, which carry
    // nothing else to compare; only a ByteSpan has bounds.
    ASSERT_EQ(answer.index(), c.expected.index());
    if (const auto* span = std::get_if<ByteSpan>(&answer)) {
        EXPECT_EQ(*span, std::get<ByteSpan>(c.expected));
    }
}

// Spans are inclusive: a suffix of 100 on 1000 bytes yields 900 through 999. A number too large
// for 64 bits is clamped when it is an end, but makes the range unsatisfiable when it is a start.
INSTANTIATE_TEST_SUITE_P(
    Headers, ByteRangeTest,
    testing::Values(
        RangeCase{"no_header", std::nullopt, 1000, WholeFile{}},
        RangeCase{"first_hundred", "bytes=0-99", 1000, ByteSpan{0, 99}},
        RangeCase{"open_end", "bytes=900-", 1000, ByteSpan{900, 999}},
        RangeCase{"end_clamped_to_the_file", "bytes=990-5000", 1000, ByteSpan{990, 999}},
        RangeCase{"suffix", "bytes=-100", 1000, ByteSpan{900, 999}},
        RangeCase{"suffix_longer_than_the_file", "bytes=-5000", 1000, ByteSpan{0, 999}},
        RangeCase{"unit_case_and_blanks", "BYTES= 5-5 ", 1000, ByteSpan{5, 5}},
        RangeCase{"end_beyond_64_bits", "bytes=0-18446744073709551616", 10, ByteSpan{0, 9}},
        RangeCase{"starts_at_the_end", "bytes=1000-", 1000, UnsatisfiableRange{}},
        RangeCase{"empty_suffix", "bytes=-0", 1000, UnsatisfiableRange{}},
        RangeCase{"empty_file", "bytes=0-", 0, UnsatisfiableRange{}},
        RangeCase{"start_beyond_64_bits", "bytes=99999999999999999999-", 10, UnsatisfiableRange{}},
        // Malformed ranges are ignored.
        RangeCase{"end_before_start", "bytes=5-1", 1000, WholeFile{}},
        RangeCase{"letters", "bytes=a-b", 1000, WholeFile{}},
        RangeCase{"plus_sign", "bytes=+1-2", 1000, WholeFile{}},
        RangeCase{"bare_dash", "bytes=-", 1000, WholeFile{}},
        RangeCase{"other_unit", "items=0-1", 1000, WholeFile{}},
        RangeCase{"several_ranges", "bytes=0-1,5-6", 1000, WholeFile{}}),
    parlivo::test::case_name<RangeCase>);

// A span prints as first-last/size, and an unsatisfiable answer puts '*' in place of the span.
TEST(ContentRange, NamesTheFullLength) {
    EXPECT_EQ(parlivo::core::content_range(ByteSpan{100, 199}, 5000), "bytes 100-199/5000");
    EXPECT_EQ(parlivo::core::unsatisfied_content_range(5000), "bytes */5000");
}

}  // namespace
