/*
 * Tests how a request to the app's own origin becomes one of the bundled documents.
 * app_request_path reduces a URL to a path with query, fragment and trailing slash dropped,
 * percent escapes decoded and invalid UTF-8 replaced. find_app_document looks that path up in a
 * DocumentSource, adding .html or /index.html, and falls back to the entry document /index.html
 * when nothing matches, typing it by the requested extension when there is one. FakeDocuments
 * serves a small map keyed by paths with a leading slash, and is_app_url is checked against near
 * misses of the origin.
 */
#include "core/app_documents.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "table_rows.hpp"

namespace {

using parlivo::core::app_request_path;
using parlivo::core::DocumentSource;
using parlivo::core::find_app_document;

class FakeDocuments : public DocumentSource {
public:
    // The last key holds é as its two UTF-8 bytes C3 A9, the form that decoding %C3%A9 yields.
    std::map<std::string, std::string, std::less<>> entries{
        {"/index.html", "<!doctype html><title>entry</title>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/assets/index-abc.css", ":root{}"},
        {"/help.html", "<p>help</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/caf\xC3\xA9.css", "b{}"},
    };
    // The transparent std::less<> lets find take the string_view key without building a string; a
    // missing key gives no document.
    std::optional<std::string> load(std::string_view key) const override {
        const auto found = entries.find(key);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
};

TEST(AppRequestPath, NormalisesTheUrl) {
    EXPECT_EQ(app_request_path("parlivo://app"), "index.html");
    EXPECT_EQ(app_request_path("parlivo://app/"), "index.html");
    EXPECT_EQ(app_request_path("parlivo://app/index.html?x=1#top"), "index.html");
    EXPECT_EQ(app_request_path("parlivo://app/guide/"), "guide");
    EXPECT_EQ(app_request_path("parlivo://app/caf%C3%A9.css"), "caf\xC3\xA9.css");
    // %FF decodes to a byte that is not UTF-8, and it is replaced by U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(app_request_path("parlivo://app/bad%FFname"), "bad\xEF\xBF\xBDname");  // invalid UTF-8
    // A "%" without two hex digits after it stays as it is.
    EXPECT_EQ(app_request_path("parlivo://app/100%"), "100%");
    // Another origin names no app document, so it reduces to the entry document.
    EXPECT_EQ(app_request_path("https://elsewhere/assets/index-abc.js"), "index.html");  // foreign origin
}

struct DocumentCase {
    std::string_view name;
    std::string_view url;
    std::string_view key;
    std::string_view content_type;
};

class FindAppDocumentTest : public testing::TestWithParam<DocumentCase> {};

TEST_P(FindAppDocumentTest, ServesTheFirstMatchingEntry) {
    const FakeDocuments documents;
    const auto document = find_app_document(GetParam().url, documents);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->key, GetParam().key);
    EXPECT_EQ(document->content_type, GetParam().content_type);
    // The body must be the very entry under the expected key, so a right key served with another
    // document's text still fails.
    EXPECT_EQ(document->body, documents.entries.at(std::string(GetParam().key)));
}

// help gains .html and guide/ gains /index.html; the three fallbacks show the key staying
// /index.html while the content type follows the requested name's extension.
INSTANTIATE_TEST_SUITE_P(
    Urls, FindAppDocumentTest,
    testing::Values(DocumentCase{"bare_origin", "parlivo://app", "/index.html", "text/html"},
                    DocumentCase{"origin_with_slash", "parlivo://app/", "/index.html", "text/html"},
                    DocumentCase{"query_and_fragment_ignored", "parlivo://app/index.html?x#y", "/index.html", "text/html"},
                    DocumentCase{"module_script", "parlivo://app/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
                    DocumentCase{"style_sheet_with_query", "parlivo://app/assets/index-abc.css?v=2", "/assets/index-abc.css", "text/css"},
                    DocumentCase{"html_extension_added", "parlivo://app/help", "/help.html", "text/html"},
                    DocumentCase{"index_document_added", "parlivo://app/guide/", "/guide/index.html", "text/html"},
                    DocumentCase{"percent_decoded", "parlivo://app/caf%C3%A9.css", "/caf\xC3\xA9.css", "text/css"},
                    // Paths outside the table get the entry document, typed by the requested
                    // name when it has a document extension, else by the entry's own name.
                    DocumentCase{"scenario_folder_fallback", "parlivo://app/assets/scenarios", "/index.html", "text/html"},
                    DocumentCase{"scenario_video_fallback", "parlivo://app/assets/scenarios/level1.mp4", "/index.html", "text/html"},
                    DocumentCase{"missing_script_typed_by_its_name", "parlivo://app/missing.js", "/index.html", "text/javascript"}),
    parlivo::test::case_name<DocumentCase>);

struct AppUrlCase {
    std::string_view name;
    std::string_view url;
    bool in_app;
};

class AppUrls : public testing::TestWithParam<AppUrlCase> {};

// Only the exact scheme and host pass: a longer host, a port or user info before the host are
// refused, as are other schemes.
TEST_P(AppUrls, AreTheAppOriginOnly) {
    EXPECT_EQ(parlivo::core::is_app_url(GetParam().url), GetParam().in_app);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppUrls,
    testing::Values(AppUrlCase{"entry_document", "parlivo://app/index.html", true},
                    AppUrlCase{"bare_origin", "parlivo://app", true},
                    AppUrlCase{"query", "parlivo://app?x", true},
                    AppUrlCase{"fragment", "parlivo://app#x", true},
                    AppUrlCase{"longer_host", "parlivo://apple/index.html", false},
                    AppUrlCase{"subdomain_of_another_host", "parlivo://app.example/index.html", false},
                    AppUrlCase{"port", "parlivo://app:80/index.html", false},
                    AppUrlCase{"user_info", "parlivo://x@app/index.html", false},
                    AppUrlCase{"loopback_server", "http://127.0.0.1:4000/index.html", false},
                    AppUrlCase{"file", "file:///etc/passwd", false},
                    AppUrlCase{"data", "data:text/html,x", false},
                    AppUrlCase{"blank", "about:blank", false}),
    parlivo::test::case_name<AppUrlCase>);

// With /index.html erased there is nothing to fall back on, so an unknown path yields no document.
TEST(FindAppDocument, IsEmptyWithoutAnEntryDocument) {
    FakeDocuments documents;
    documents.entries.erase("/index.html");
    EXPECT_FALSE(find_app_document("parlivo://app/nowhere", documents).has_value());
}

}  // namespace
