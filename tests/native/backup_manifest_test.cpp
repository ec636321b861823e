/*
 * Tests render_backup_manifest and parse_backup_manifest: parsing the rendered text gives back an
 * equal manifest, the text puts one file on each line, and a bad manifest is refused with the
 * fault and its line and column.
 */
#include "core/backup_manifest.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace {

using parlivo::core::BackupManifest;
using parlivo::core::parse_backup_manifest;
using parlivo::core::render_backup_manifest;

// 64 lower-case hexadecimal digits, the one form of sum the parser accepts.
const std::string sum_a(64, 'a');

TEST(BackupManifest, ReadsBackWhatItWrites) {
    // The quotes in the second path test escaping, which shows up as a backslash-quote in the
    // rendered file.
    const BackupManifest manifest{"2026-12-13T09:00:00Z", "/home/ana/.local/share/app.parlivo.desktop", 2,
                                  {{"desktop-state.json", 120, sum_a}, {"patients/p \"1\"/level-1-composite-5.webm", 0, std::string(64, '0')}}};
    const std::string text = render_backup_manifest(manifest);
    EXPECT_EQ(parse_backup_manifest(text), manifest);
    // One file a line, so that a person can read it.
    EXPECT_EQ(text.substr(text.find("\"files\"")),
              "\"files\": [\n    {\"path\": \"desktop-state.json\", \"size\": 120, \"sha256\": \"" + sum_a +
                  "\"},\n    {\"path\": \"patients/p \\\"1\\\"/level-1-composite-5.webm\", \"size\": 0, \"sha256\": \"" +
                  std::string(64, '0') + "\"}\n  ]\n}\n");
    // A default manifest survives a round trip too.
    EXPECT_EQ(parse_backup_manifest(render_backup_manifest({})), BackupManifest{});
}

struct ManifestCase {
    std::string_view name;
    std::string text;
    std::string error;
};

// Builds a one-line manifest around a given files array and version; the refusal columns count
// within this text, so the version's value starts at column 49.
std::string manifest_with(std::string_view files, std::string_view version = "1") {
    return "{\"format\": \"parlivo-desktop-backup\", \"version\": " + std::string(version) +
           ", \"createdAt\": \"x\", \"dataFolder\": \"/d\", \"clientCount\": 0, \"files\": [" + std::string(files) + "]}";
}

class RefusedManifest : public testing::TestWithParam<ManifestCase> {};

// Calls error() without checking first, so every case here must fail to parse.
TEST_P(RefusedManifest, NamesTheFaultAndWhereItIs) { EXPECT_EQ(parse_backup_manifest(GetParam().text).error(), GetParam().error); }

// Each case differs from a valid manifest in one respect; a_file_twice points past the second
// entry with the repeated path.
INSTANTIATE_TEST_SUITE_P(
    Manifests, RefusedManifest,
    testing::Values(
        ManifestCase{"another_format", "{\"format\": \"zip\"}", "not a Parlivo Desktop backup manifest at line 1 column 12"},
        ManifestCase{"a_newer_version", manifest_with("", "2"),
                     "made by a newer version of Parlivo Desktop (format 2) at line 1 column 49"},
        ManifestCase{"a_missing_key", "{\"format\": \"parlivo-desktop-backup\"}", "missing key `version` at line 1 column 36"},
        ManifestCase{"a_sum_in_capitals", manifest_with("{\"path\": \"a\", \"size\": 1, \"sha256\": \"" + std::string(64, 'A') + "\"}"),
                     "a SHA-256 sum must be 64 lower-case hexadecimal digits at line 1 column 153"},
        ManifestCase{"a_short_sum", manifest_with("{\"path\": \"a\", \"size\": 1, \"sha256\": \"abc\"}"),
                     "a SHA-256 sum must be 64 lower-case hexadecimal digits at line 1 column 153"},
        ManifestCase{"a_negative_size", manifest_with("{\"path\": \"a\", \"size\": -1, \"sha256\": \"" + sum_a + "\"}"),
                     "negative size at line 1 column 140"},
        ManifestCase{"a_file_twice",
                     manifest_with("{\"path\": \"a\", \"size\": 1, \"sha256\": \"" + sum_a + "\"}, {\"path\": \"a\", \"size\": 1, \"sha256\": \"" + sum_a + "\"}"),
                     "file `a` listed twice at line 1 column 231"},
        ManifestCase{"text_after_it", manifest_with("") + "x", "trailing characters after the value at line 1 column 120"}),
    parlivo::test::case_name<ManifestCase>);

}  // namespace
