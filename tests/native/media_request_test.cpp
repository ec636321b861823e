/*
 * Table-driven checks of screen_media_request, which admits or refuses a media request from its
 * method, target, Host value, declared length and chunked flag alone, against a fixed authority
 * and token. Each row expects either an admitted route or a refusal status with its body text. An
 * admitted route is written as "upload", or as "read" followed by the file path still
 * percent-encoded. The token is checked before any body rule, so a large body on a target without
 * a token still answers 404.
 */
#include "core/media_request.hpp"

#include <gtest/gtest.h>

#include "core/media_upload.hpp"
#include "table_rows.hpp"

namespace {

using parlivo::core::MediaRequestHead;
using parlivo::core::MediaRoute;

// The token is the first path segment of every admitted target; both file and upload below start
// with a slash, the token and another slash.
constexpr std::string_view token = "0123456789abcdef0123456789abcdef";
constexpr std::string_view authority = "127.0.0.1:4000";
constexpr std::string_view file = "/0123456789abcdef0123456789abcdef/%2Fdata%2Fclip.webm";
constexpr std::string_view upload = "/0123456789abcdef0123456789abcdef/upload";
// Upload sizes up to and including this bound are admitted; one byte more is refused with 413 and
// a text naming 4096 MiB.
constexpr std::uint64_t max = parlivo::core::max_upload_bytes;

struct ScreenCase {
    std::string_view name;
    MediaRequestHead head;
    unsigned status;  // 0 when admitted
    std::string_view route_or_text;  // admitted: "read <path>" or "upload"; refused: the body
};

class Screening : public testing::TestWithParam<ScreenCase> {};

TEST_P(Screening, DecidesOnTheHeadAlone) {
    const ScreenCase& c = GetParam();
    // The second argument pairs the expected authority with the token. The Host must match the
    // authority text exactly, so another port or the name localhost is refused with 400.
    const auto screened = parlivo::core::screen_media_request(c.head, {authority, token});
    if (c.status != 0) {
        ASSERT_FALSE(screened.has_value());
        EXPECT_EQ(screened.error().status, c.status);
        EXPECT_EQ(screened.error().text, c.route_or_text);
        return;
    }
    // On an unexpected refusal the streamed status shows in the failure message.
    ASSERT_TRUE(screened.has_value()) << screened.error().status;
    // The admitted file path is compared as it was received, so the screen does not percent-decode
    // it.
    const std::string route = screened->route == MediaRoute::upload ? "upload" : "read " + std::string(screened->file_path);
    EXPECT_EQ(route, c.route_or_text);
}

// Rows show that HEAD with a declared length of 0 counts as no body, and that DELETE on a file is
// admitted for the handler to judge. A body on a file or on the preflight, whether declared or
// chunked, answers 413 with an empty text. An upload must state its length, so a missing or
// chunked length answers 411.
INSTANTIATE_TEST_SUITE_P(
    Table, Screening,
    testing::Values(
        ScreenCase{"file", {"GET", file, authority, std::nullopt, false}, 0, "read %2Fdata%2Fclip.webm"},
        ScreenCase{"file_head_with_empty_body", {"HEAD", file, authority, 0, false}, 0, "read %2Fdata%2Fclip.webm"},
        ScreenCase{"other_method_left_to_the_handler", {"DELETE", file, authority, std::nullopt, false}, 0,
                   "read %2Fdata%2Fclip.webm"},
        ScreenCase{"upload", {"PUT", upload, authority, 1000, false}, 0, "upload"},
        ScreenCase{"upload_of_the_largest_size", {"PUT", upload, authority, max, false}, 0, "upload"},
        ScreenCase{"upload_preflight", {"OPTIONS", upload, authority, std::nullopt, false}, 0, "upload"},
        ScreenCase{"no_host", {"GET", file, std::nullopt, std::nullopt, false}, 400, ""},
        ScreenCase{"rebound_host_name", {"GET", file, "evil.example:4000", std::nullopt, false}, 400, ""},
        ScreenCase{"other_port", {"GET", file, "127.0.0.1:4001", std::nullopt, false}, 400, ""},
        ScreenCase{"localhost_by_name", {"GET", file, "localhost:4000", std::nullopt, false}, 400, ""},
        ScreenCase{"no_token", {"GET", "/%2Fdata%2Fclip.webm", authority, std::nullopt, false}, 404, ""},
        ScreenCase{"other_token", {"GET", "/00000000000000000000000000000000/x", authority, std::nullopt, false}, 404, ""},
        ScreenCase{"token_without_separator", {"GET", "/0123456789abcdef0123456789abcdef", authority, std::nullopt, false},
                   404, ""},
        ScreenCase{"no_token_with_a_large_body", {"POST", "/", authority, 300 << 20, false}, 404, ""},
        ScreenCase{"body_on_a_file", {"POST", file, authority, 1, false}, 413, ""},
        ScreenCase{"chunked_body_on_a_file", {"GET", file, authority, std::nullopt, true}, 413, ""},
        ScreenCase{"body_on_the_preflight", {"OPTIONS", upload, authority, 10, false}, 413, ""},
        ScreenCase{"upload_without_length", {"PUT", upload, authority, std::nullopt, false}, 411,
                   "Could not save recording: the upload did not state its length"},
        ScreenCase{"chunked_upload", {"PUT", upload, authority, std::nullopt, true}, 411,
                   "Could not save recording: the upload did not state its length"},
        ScreenCase{"upload_over_the_largest_size", {"PUT", upload, authority, max + 1, false}, 413,
                   "Could not save recording: it is larger than 4096 MiB, the most one save can take"}),
    parlivo::test::case_name<ScreenCase>);

}  // namespace
