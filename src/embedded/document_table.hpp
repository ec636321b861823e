#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_documents.hpp"

namespace parlivo::embedded {

// One interface document as the build compressed it into the executable.
struct CompressedDocument {
    std::string_view key;                  // "/index.html", "/assets/index-….js", …
    std::span<const unsigned char> brotli; // the Brotli stream
    std::size_t size;                      // bytes once decompressed
};

// Generated at build time from the interface's build output.
[[nodiscard]] std::span<const CompressedDocument> compressed_documents();

// SHA-256 of the module script in content-security-policy form ('sha256-…'): the app's
// documents admit this one script and no other.
[[nodiscard]] std::string_view module_script_hash();

// The compiled-in documents, decompressed on each request.
class EmbeddedDocuments final : public core::DocumentSource {
public:
    [[nodiscard]] std::optional<std::string> load(std::string_view key) const override;
};

}  // namespace parlivo::embedded
