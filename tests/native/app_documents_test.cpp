#include "core/app_documents.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using parlivo::core::app_request_path;
using parlivo::core::DocumentSource;
using parlivo::core::find_app_document;

class FakeDocuments : public DocumentSource {
public:
    std::map<std::string, std::string, std::less<>> entries{
        {"/index.html", "<!doctype html><title>entry</title>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/assets/index-abc.css", ":root{}"},
        {"/help.html", "<p>help</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/caf\xC3\xA9.css", "b{}"},
    };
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
    EXPECT_EQ(app_request_path("parlivo://app/bad%FFname"), "bad\xEF\xBF\xBDname");  // invalid UTF-8
    EXPECT_EQ(app_request_path("parlivo://app/100%"), "100%");
    EXPECT_EQ(app_request_path("https://elsewhere/assets/index-abc.js"), "index.html");  // foreign origin
}

struct DocumentCase {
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
    EXPECT_EQ(document->body, documents.entries.at(std::string(GetParam().key)));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, FindAppDocumentTest,
    testing::Values(DocumentCase{"parlivo://app", "/index.html", "text/html"},
                    DocumentCase{"parlivo://app/", "/index.html", "text/html"},
                    DocumentCase{"parlivo://app/index.html?x#y", "/index.html", "text/html"},
                    DocumentCase{"parlivo://app/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
                    DocumentCase{"parlivo://app/assets/index-abc.css?v=2", "/assets/index-abc.css", "text/css"},
                    DocumentCase{"parlivo://app/help", "/help.html", "text/html"},          // ".html" added
                    DocumentCase{"parlivo://app/guide/", "/guide/index.html", "text/html"},  // "/index.html" added
                    DocumentCase{"parlivo://app/caf%C3%A9.css", "/caf\xC3\xA9.css", "text/css"},
                    // Paths outside the table get the entry document, typed by the requested
                    // name when it has a document extension, else by the entry's own name.
                    DocumentCase{"parlivo://app/assets/scenarios", "/index.html", "text/html"},
                    DocumentCase{"parlivo://app/assets/scenarios/level1.mp4", "/index.html", "text/html"},
                    DocumentCase{"parlivo://app/missing.js", "/index.html", "text/javascript"}));

TEST(FindAppDocument, IsEmptyWithoutAnEntryDocument) {
    FakeDocuments documents;
    documents.entries.erase("/index.html");
    EXPECT_FALSE(find_app_document("parlivo://app/nowhere", documents).has_value());
}

}  // namespace
