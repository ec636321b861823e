/*
 * Checks the two pure helpers behind media uploads. parse_media_upload_query turns a URL query
 * into a patient id, level, kind and MIME type. check_upload_space decides whether an upload of a
 * given length fits the free disk space while a fixed margin stays free. Both are driven by tables
 * whose rows give either the accepted values or the exact refusal text.
 */
#include "core/media_upload.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace {

struct QueryCase {
    std::string_view name;
    std::string_view query;
    std::string_view patient_id;
    std::int64_t level_id;
    std::string_view kind;
    std::string_view mime_type;
    std::string_view error;  // empty when the query is accepted
};

class UploadQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(UploadQuery, DecodesEachValueOnceOrNamesTheFault) {
    const QueryCase& c = GetParam();
    // Unknown names are ignored and order does not matter. Missing or repeated names are refused
    // by name.
    const auto upload = parlivo::core::parse_media_upload_query(c.query);
    if (!c.error.empty()) {
        ASSERT_FALSE(upload);
        EXPECT_EQ(upload.error(), c.error);
        return;
    }
    ASSERT_TRUE(upload) << upload.error();
    EXPECT_EQ(upload->patientId, c.patient_id);
    EXPECT_EQ(upload->levelId, c.level_id);
    EXPECT_EQ(upload->kind, c.kind);
    EXPECT_EQ(upload->mimeType, c.mime_type);
}

// The decoded_once row shows that %25 decodes to % only once, so %252E ends as %2E, and that + is
// kept rather than read as a space. levelId must be a signed 64-bit whole number, so 1.5, an empty
// value and 2^63 are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadQuery,
    testing::Values(
        QueryCase{"plain", "patientId=p1&levelId=12&kind=composite&mimeType=video%2Fwebm%3Bcodecs%3Dvp8%2Copus", "p1", 12,
                  "composite", "video/webm;codecs=vp8,opus", ""},
        QueryCase{"any_order_unknown_names_ignored", "x=1&mimeType=image%2Fpng&kind=composite-poster&levelId=-4&patientId=a",
                  "a", -4, "composite-poster", "image/png", ""},
        QueryCase{"decoded_once_plus_kept", "patientId=%252E%252E%2Fx+y&levelId=1&kind=composite&mimeType=", "%2E%2E/x+y", 1,
                  "composite", "", ""},
        QueryCase{"missing_kind", "patientId=p1&levelId=1&mimeType=video%2Fmp4", "", 0, "", "",
                  "Invalid media upload: missing `kind`"},
        QueryCase{"repeated_patient", "patientId=p1&patientId=p2&levelId=1&kind=composite&mimeType=x", "", 0, "", "",
                  "Invalid media upload: repeated `patientId`"},
        QueryCase{"level_not_whole", "patientId=p1&levelId=1.5&kind=composite&mimeType=x", "", 0, "", "",
                  "Invalid media upload: not a whole number: `levelId`"},
        QueryCase{"level_empty", "patientId=p1&levelId=&kind=composite&mimeType=x", "", 0, "", "",
                  "Invalid media upload: not a whole number: `levelId`"},
        QueryCase{"level_too_large", "patientId=p1&levelId=9223372036854775808&kind=composite&mimeType=x", "", 0, "", "",
                  "Invalid media upload: not a whole number: `levelId`"}),
    parlivo::test::case_name<QueryCase>);

struct SpaceCase {
    std::string_view name;
    std::uint64_t length;
    std::uint64_t free_bytes;
    std::string_view error;  // empty when the upload fits
};

class UploadSpace : public testing::TestWithParam<SpaceCase> {};

TEST_P(UploadSpace, LeavesTheMarginFree) {
    const auto fits = parlivo::core::check_upload_space(GetParam().length, GetParam().free_bytes);
    // An accepted result is mapped to an empty text so that every row compares one string.
    EXPECT_EQ(fits ? std::string() : fits.error(), GetParam().error);
}

// 1 << 20 bytes, one MiB.
constexpr std::uint64_t mib = 1 << 20;

// The margin is 128 MiB. A 60 MiB upload with 188 MiB free fits exactly; one more byte fails, and
// the text rounds the need up to 61 MiB. With less free space than the margin, even a zero-length
// upload is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadSpace,
    testing::Values(SpaceCase{"plenty", 60 * mib, 10000 * mib, ""},
                    SpaceCase{"exactly_the_margin_left", 60 * mib, 188 * mib, ""},
                    SpaceCase{"one_byte_into_the_margin", 60 * mib + 1, 188 * mib,
                              "Could not save recording: not enough free disk space: it needs 61 MiB, 188 MiB are free "
                              "and 128 MiB must stay free"},
                    SpaceCase{"less_free_than_the_margin", 0, 100 * mib,
                              "Could not save recording: not enough free disk space: it needs 0 MiB, 100 MiB are free "
                              "and 128 MiB must stay free"}),
    parlivo::test::case_name<SpaceCase>);

}  // namespace
