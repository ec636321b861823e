#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app_folders.hpp"
#include "core/file_io.hpp"

namespace parlivo::core {

// What names a client's media file and where it goes; the bytes come separately.
struct PatientMediaFile {
    std::string_view patientId;
    std::int64_t levelId = 0;
    std::string_view kind;      // "recording", "composite" or "composite-poster"
    std::string_view mimeType;  // chooses the file extension
};

// The media root "patients" in the application data folder, created when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> patient_media_dir(const AppFolders& folders);

// The client's own media folder, created when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ensure_patient_media_directory(
    const AppFolders& folders, std::string_view patient_id);

// Where a media file of `file` saved at `saved_at` (whole seconds since 1970) goes:
// "level-<level>-<kind>-<saved_at>.<extension>" in the client's folder, which is created when
// missing. Fails with the folder's texts, or "Unsupported patient video kind".
[[nodiscard]] std::expected<std::filesystem::path, std::string> patient_media_file_path(const AppFolders& folders,
                                                                                       const PatientMediaFile& file,
                                                                                       std::int64_t saved_at);

// Saves one media file from bytes that arrive in pieces (decoded Base64, or an upload body):
// open() applies the folder, id, kind and naming rules, write() appends, finish() puts the file
// in place under "level-<level>-<kind>-<seconds>.<extension>" and returns its path, where the
// seconds are `saved_at` (whole seconds since 1970, from the caller's clock). A writer
// dropped before finish() leaves no file. A write failure is kept and reported by finish(), so
// that a fault in the data found later still takes precedence.
class PatientMediaWriter {
public:
    [[nodiscard]] static std::expected<PatientMediaWriter, std::string> open(const AppFolders& folders,
                                                                             const PatientMediaFile& file,
                                                                             std::int64_t saved_at);
    // Writes to `path`, named elsewhere, under the same rules.
    [[nodiscard]] static PatientMediaWriter to(std::filesystem::path path);

    void write(std::string_view bytes);
    [[nodiscard]] bool failed() const noexcept { return error_.has_value(); }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] std::expected<std::filesystem::path, std::string> finish() &&;

private:
    PatientMediaWriter(std::filesystem::path path, std::expected<AtomicFile, std::error_code> file);

    std::filesystem::path path_;
    std::optional<AtomicFile> file_;
    std::optional<std::error_code> error_;
};

// Writes the file "level-<level>-<kind>-<saved_at>.<extension>" into the client's folder from
// Base64 data and returns its path. The file appears under its name only once it is complete;
// it replaces a file saved under the same name in the same second.
[[nodiscard]] std::expected<std::filesystem::path, std::string> save_patient_video(const AppFolders& folders,
                                                                                  const PatientMediaFile& file,
                                                                                  std::string_view base64_data,
                                                                                  std::int64_t saved_at);

// Removes the files at `paths`, in order, refusing any that does not resolve to a place inside
// the media root. Paths where nothing exists are skipped. The first error ends the work.
[[nodiscard]] std::expected<void, std::string> delete_patient_media_files(const AppFolders& folders,
                                                                         std::span<const std::string> paths);

// The file extension for a MIME type, by exact comparison; "webm" for anything unlisted.
[[nodiscard]] std::string_view media_extension(std::string_view mime_type) noexcept;

}  // namespace parlivo::core
