/*
 * Checks the two content-type guessers. media_content_type sniffs leading bytes, then falls back
 * to the extension and finally to application/octet-stream. document_content_type also sniffs
 * first but knows only the html, js and css extensions, and returns nullopt for anything else. The
 * heads use the s literal suffix so that their embedded zero bytes stay in the string.
 */
#include "core/content_type.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "table_rows.hpp"

namespace {

using namespace std::string_literals;
using parlivo::core::document_content_type;
using parlivo::core::media_content_type;

const std::string mp4_head = "\0\0\0\x20"s + "ftypisom\0\0\x02\0"s;
const std::string quicktime_head = "\0\0\0\x14"s + "ftypqt  \0\0\0\0"s;
const std::string bare_quicktime_head = "\0\0\0\x08"s + "wide\0\0\0\0"s;
const std::string webm_head = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"s;
const std::string png_head = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s;

struct MediaCase {
    std::string_view name;
    // An owning string, so each row keeps its binary head, zeros included.
    std::string head;
    std::string_view path;
    std::string_view expected;
};

class MediaContentTypeTest : public testing::TestWithParam<MediaCase> {};

TEST_P(MediaContentTypeTest, PrefersSignatureThenExtension) {
    EXPECT_EQ(media_content_type(GetParam().head, GetParam().path), GetParam().expected);
}

// A signature beats a contradicting extension, and extension matching ignores case. A head with no
// known signature and no known extension gives application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Files, MediaContentTypeTest,
    testing::Values(MediaCase{"mp4_signature", mp4_head, "/a/clip.bin", "video/mp4"},
                    MediaCase{"content_beats_name", quicktime_head, "/a/clip.mp4", "video/quicktime"},
                    MediaCase{"bare_quicktime", bare_quicktime_head, "/a/clip", "video/quicktime"},
                    MediaCase{"webm_signature", webm_head, "/a/take.mp4", "video/webm"},
                    MediaCase{"png_signature", png_head, "/a/poster", "image/png"},
                    MediaCase{"extension_in_any_case", "plain text", "/a/Poster.PNG", "image/png"},
                    MediaCase{"webm_extension", "plain text", "/a/level-1.webm", "video/webm"},
                    MediaCase{"json_extension", "", "/a/notes.json", "application/json"},
                    MediaCase{"unknown_extension", "\0\0"s, "/a/archive.xyz", "application/octet-stream"},
                    MediaCase{"too_short_to_sniff", "ftyp", "/a/.hidden", "application/octet-stream"},
                    MediaCase{"no_extension", "data", "/a.d/noextension", "application/octet-stream"}),
    parlivo::test::case_name<MediaCase>);

TEST(DocumentContentType, UsesSignatureThenTheThreeDocumentExtensions) {
    EXPECT_EQ(document_content_type("<!doctype html>", "index.html"), "text/html");
    EXPECT_EQ(document_content_type("import x", "assets/index-1.js"), "text/javascript");
    EXPECT_EQ(document_content_type(":root{}", "assets/index-1.css"), "text/css");
    // The PNG signature wins even over a .css name.
    EXPECT_EQ(document_content_type(png_head, "assets/logo.css"), "image/png");
    // The .json extension and a bare name are not document types, so both give nullopt.
    EXPECT_EQ(document_content_type("{}", "data.json"), std::nullopt);
    EXPECT_EQ(document_content_type("<html>", "assets/scenarios"), std::nullopt);
}

}  // namespace
