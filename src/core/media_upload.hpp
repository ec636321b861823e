#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/patient_media.hpp"

namespace parlivo::core {

// A media file the page uploads to the media server: the four names that the save command
// takes as arguments, carried in the upload URL's query
// "patientId=…&levelId=…&kind=…&mimeType=…", each value percent-encoded.
struct MediaUpload {
    std::string patientId;
    std::int64_t levelId = 0;
    std::string kind;
    std::string mimeType;

    [[nodiscard]] PatientMediaFile file() const noexcept { return {patientId, levelId, kind, mimeType}; }
};

// The whole query of an upload into the take's working folder: the recorded response, which the
// native composer reads. It is written as "response-<UUID>.webm" there.
inline constexpr std::string_view working_response_upload_query = "working=response";

// Reads the query (without its "?"). Each value is percent-decoded exactly once; "+" stays a
// plus sign. A missing or repeated name, or a level that is not a whole number, is refused with
// a text naming it; other names are ignored.
[[nodiscard]] std::expected<MediaUpload, std::string> parse_media_upload_query(std::string_view query);

}  // namespace parlivo::core
