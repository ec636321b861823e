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

// The largest upload taken: a 60-minute combined video at the 9 Mbit/s the page's recorder
// reaches on busy pictures is some 4 GB.
inline constexpr std::uint64_t max_upload_bytes = std::uint64_t{4096} << 20;

// Free space an upload must leave on the disk, so that the state file and the system still
// have room when it is done.
inline constexpr std::uint64_t upload_free_space_margin = std::uint64_t{128} << 20;

// The text of a refused upload over max_upload_bytes; the page's bridge gives the same text
// before it sends such a body at all.
[[nodiscard]] std::string upload_too_large_text();

// Whether an upload of `length` bytes fits in `free_bytes` with the margin to spare; when not,
// the text the page shows.
[[nodiscard]] std::expected<void, std::string> check_upload_space(std::uint64_t length, std::uint64_t free_bytes);

// Reads the query (without its "?"). Each value is percent-decoded exactly once; "+" stays a
// plus sign. A missing or repeated name, or a level that is not a whole number, is refused with
// a text naming it; other names are ignored.
[[nodiscard]] std::expected<MediaUpload, std::string> parse_media_upload_query(std::string_view query);

}  // namespace parlivo::core
