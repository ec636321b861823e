/*
 * Checks that decode_base64 accepts only standard padded Base64 and reports the first fault with
 * its offset. A parameterised table pairs each text with either its exact decoded bytes or its
 * exact error message, and one test body compares whichever applies. A local encoder builds valid
 * input for a round trip over long generated data. A scan places every byte outside the alphabet
 * at offsets that cover each position of a four-character group.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <string>

#include "command_harness.hpp"

namespace {

using parlivo::core::decode_base64;

// One table row. `name` labels the generated test, and `decodes` chooses whether `expected` is
// compared with the decoded bytes or with the error text.
struct DecodeCase {
    std::string_view name;
    std::string_view text;
    std::string_view expected;  // the bytes, or the whole error message
    bool decodes;
};

class Base64Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decoding, DecodesStrictly) {
    const DecodeCase& c = GetParam();
    const auto result = decode_base64(c.text);
    // On a mismatch, streams the error text or "decoded", so the failure shows what the decoder
    // actually did; the next line dereferences only the side this assert proved present.
    ASSERT_EQ(result.has_value(), c.decodes) << (result ? "decoded" : result.error());
    EXPECT_EQ(c.decodes ? *result : result.error(), c.expected);
}

using namespace std::string_view_literals;

// Valid rows carry zero to two padding characters. Graphic characters appear quoted in messages,
// while space, line breaks and non-ASCII bytes appear as hex. The url_safe row shows that '-' and
// '_' are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Decoding,
    testing::Values(
        DecodeCase{"empty", "", "", true},
        DecodeCase{"two_padding", "Zg==", "f", true},
        DecodeCase{"one_padding", "Zm8=", "fo", true},
        DecodeCase{"no_padding", "Zm9v", "foo", true},
        // Long enough for the grouped fast path, with every character of the alphabet.
        DecodeCase{"whole_alphabet",
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/AA==",
                   "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f"
                   "\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf\x00"sv,
                   true},
        DecodeCase{"missing_padding", "Zg", "invalid length 2: Base64 text is padded with '=' to a multiple of 4", false},
        DecodeCase{"short_padding", "Zg=", "invalid length 3: Base64 text is padded with '=' to a multiple of 4", false},
        DecodeCase{"line_break", "Zm9v\nYmFy", "invalid character 0x0A at offset 4", false},
        DecodeCase{"line_break_in_a_long_text", "Zm9vYmFyZm9vYmFyZm9vYmFyZm9v\r\nYmFy", "invalid character 0x0D at offset 28", false},
        DecodeCase{"space", "Zm9v YmE=", "invalid character 0x20 at offset 4", false},
        DecodeCase{"url_safe_alphabet", "Zm9v-_==", "invalid character '-' at offset 4", false},
        DecodeCase{"data_url", "data:image/png;base64,iVBO", "invalid character ':' at offset 4", false},
        DecodeCase{"non_ascii", "Zm9v\xC3\xA9YmE=", "invalid character 0xC3 at offset 4", false},
        DecodeCase{"padding_inside", "Zg==Zm9v", "misplaced padding '=' at offset 2", false},
        DecodeCase{"padding_in_the_last_group_middle", "Zm9vZ=9v", "misplaced padding '=' at offset 5", false},
        DecodeCase{"three_padding", "Z===", "misplaced padding '=' at offset 1", false},
        DecodeCase{"leftover_bits_with_two_padding", "Zh==", "invalid last character 'h' at offset 1: its unused bits must be zero", false},
        DecodeCase{"leftover_bits_with_one_padding", "Zm9=", "invalid last character '9' at offset 2: its unused bits must be zero", false}),
    parlivo::test::case_name<DecodeCase>);

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reference encoder: each three input bytes form a 24-bit group, split into four 6-bit alphabet
// indices, and each missing byte of a short last group becomes '='. For "f" (0x66) the group is
// 0x660000, giving indices 25 and 32, so "Zg==" as in the table.
std::string encode(std::string_view input) {
    std::string encoded;
    for (std::size_t i = 0; i < input.size(); i += 3) {
        // Bytes past the end read as zero, and the cast stops char values above 0x7F from
        // sign-extending before the shift.
        const auto byte = [&](std::size_t k) { return k < input.size() ? static_cast<unsigned char>(input[k]) : 0U; };
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        encoded += alphabet[group >> 18 & 63];
        encoded += alphabet[group >> 12 & 63];
        encoded += i + 1 < input.size() ? alphabet[group >> 6 & 63] : '=';
        encoded += i + 2 < input.size() ? alphabet[group & 63] : '=';
    }
    return encoded;
}

// Lengths around the end, and one long enough to be decoded in several pieces.
TEST(Base64Decoding, RoundTripsEveryByteValueAtEveryTailLengthAndAcrossPieces) {
    std::string bytes;
    // This length leaves one byte in the last group. Multiplying by the odd 7 cycles through all
    // 256 values, and the i/256 and i/65536 terms shift the pattern so it does not repeat every
    // 256 bytes.
    for (std::size_t i = 0; i < 2'500'003; ++i) bytes += static_cast<char>((i * 7 + i / 256 + i / 65536) & 0xFF);
    // 770, 771 and 772 leave two, zero and one bytes in the last group, so each padding form is
    // decoded.
    for (const std::size_t length : {std::size_t{770}, std::size_t{771}, std::size_t{772}, bytes.size()}) {
        const std::string_view input(bytes.data(), length);
        const auto decoded = decode_base64(encode(input));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing both multi-megabyte
        // strings.
        EXPECT_TRUE(*decoded == input) << "length " << length;
    }
}

// Every byte outside the alphabet is caught wherever it sits, including inside the long runs
// that are decoded many characters at a time.
TEST(Base64Decoding, RefusesEveryByteOutsideTheAlphabetAtAnyPosition) {
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        // '=' is skipped because it is reported as padding, not as an invalid character.
        if (alphabet.find(c) != std::string_view::npos || c == '=') continue;
        // The offsets fall at positions 0, 1, 3 and 2 of a four-character group, and 64 is a
        // multiple of 4, so the placed byte is the text's only fault.
        for (const std::size_t offset : {std::size_t{0}, std::size_t{21}, std::size_t{47}, std::size_t{62}}) {
            std::string text(64, 'Q');
            text[offset] = c;
            const auto decoded = decode_base64(text);
            ASSERT_FALSE(decoded.has_value()) << value << " at " << offset;
            EXPECT_TRUE(decoded.error().ends_with(" at offset " + std::to_string(offset))) << decoded.error();
        }
    }
}

}  // namespace
