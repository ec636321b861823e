// The upload query: anything is accepted or refused with a reason, and an accepted upload,
// written back into a query with every byte escaped, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/media_upload.hpp"
#include "fuzz_check.hpp"

using parlivo::fuzz::require;

namespace {

// Writes every byte as "%" and two uppercase hex digits, letters and digits included, so the
// reread goes through the parser's decoding for each byte; "a&" becomes "%61%26".
std::string escape_every_byte(std::string_view value) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        escaped += '%';
        // The byte is taken unsigned first, so a byte such as 0xE9 gives the digits E and 9 rather
        // than a negative index.
        escaped += hex_digits[byte >> 4];
        escaped += hex_digits[byte & 0xF];
    }
    return escaped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const auto upload = parlivo::core::parse_media_upload_query(query);
    if (!upload) {
        require(upload.error().starts_with("Invalid media upload: "), "a refusal says why");
        return 0;
    }
    // The members go back in one fixed order with levelId as plain decimal, whatever order and
    // escaping the fuzzed query used, so only the values have to survive.
    const std::string written = "kind=" + escape_every_byte(upload->kind) + "&levelId=" + std::to_string(upload->levelId) +
                                "&mimeType=" + escape_every_byte(upload->mimeType) +
                                "&patientId=" + escape_every_byte(upload->patientId);
    const auto reread = parlivo::core::parse_media_upload_query(written);
    require(reread.has_value(), "a written query reads back");
    require(reread->patientId == upload->patientId && reread->levelId == upload->levelId &&
                reread->kind == upload->kind && reread->mimeType == upload->mimeType,
            "a written query reads back the same upload");
    return 0;
}
