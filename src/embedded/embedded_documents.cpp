/*
 * Serves a compiled-in interface document by finding its key in the build's table and
 * Brotli-decompressing it into a string sized from the table's recorded length.
 */
#include <brotli/decode.h>

#include <algorithm>

#include "embedded/document_table.hpp"

namespace parlivo::embedded {

std::optional<std::string> EmbeddedDocuments::load(std::string_view key) const {
    const auto documents = compressed_documents();
    // A linear search where the first entry with an equal key wins; an unknown key gives nothing.
    const auto found = std::find_if(documents.begin(), documents.end(),
                                    [&](const CompressedDocument& document) { return document.key == key; });
    if (found == documents.end()) return std::nullopt;

    std::string content(found->size, '\0');
    // decoded_size goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t decoded_size = content.size();
    const auto result = BrotliDecoderDecompress(found->brotli.size(), found->brotli.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(content.data()));
    // The table is built with the sizes it records; a mismatch means a corrupt build.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != content.size()) return std::nullopt;
    return content;
}

}  // namespace parlivo::embedded
