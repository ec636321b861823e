#include "core/byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using parlivo::core::answer_range;
using parlivo::core::ByteSpan;
using parlivo::core::RangeAnswer;
using parlivo::core::UnsatisfiableRange;
using parlivo::core::WholeFile;

struct RangeCase {
    std::optional<std::string_view> header;
    std::uint64_t size;
    RangeAnswer expected;
};

class ByteRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ByteRangeTest, AnswersTheHeader) {
    const RangeCase& c = GetParam();
    const RangeAnswer answer = answer_range(c.header, c.size);
    ASSERT_EQ(answer.index(), c.expected.index()) << (c.header ? *c.header : "<none>");
    if (const auto* span = std::get_if<ByteSpan>(&answer)) {
        EXPECT_EQ(*span, std::get<ByteSpan>(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ByteRangeTest,
    testing::Values(
        RangeCase{std::nullopt, 1000, WholeFile{}},
        RangeCase{"bytes=0-99", 1000, ByteSpan{0, 99}},
        RangeCase{"bytes=900-", 1000, ByteSpan{900, 999}},
        RangeCase{"bytes=990-5000", 1000, ByteSpan{990, 999}},      // end clamped to the file
        RangeCase{"bytes=-100", 1000, ByteSpan{900, 999}},          // suffix
        RangeCase{"bytes=-5000", 1000, ByteSpan{0, 999}},           // suffix longer than the file
        RangeCase{"BYTES= 5-5 ", 1000, ByteSpan{5, 5}},             // unit case and blanks
        RangeCase{"bytes=0-18446744073709551616", 10, ByteSpan{0, 9}},  // end beyond 64 bits
        RangeCase{"bytes=1000-", 1000, UnsatisfiableRange{}},       // starts at the end
        RangeCase{"bytes=-0", 1000, UnsatisfiableRange{}},
        RangeCase{"bytes=0-", 0, UnsatisfiableRange{}},             // empty file
        RangeCase{"bytes=99999999999999999999-", 10, UnsatisfiableRange{}},
        RangeCase{"bytes=5-1", 1000, WholeFile{}},                  // malformed ranges are ignored
        RangeCase{"bytes=a-b", 1000, WholeFile{}},
        RangeCase{"bytes=+1-2", 1000, WholeFile{}},
        RangeCase{"bytes=-", 1000, WholeFile{}},
        RangeCase{"items=0-1", 1000, WholeFile{}},
        RangeCase{"bytes=0-1,5-6", 1000, WholeFile{}}));           // several ranges: whole file

TEST(ContentRange, NamesTheFullLength) {
    EXPECT_EQ(parlivo::core::content_range(ByteSpan{100, 199}, 5000), "bytes 100-199/5000");
    EXPECT_EQ(parlivo::core::unsatisfied_content_range(5000), "bytes */5000");
}

}  // namespace
