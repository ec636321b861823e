/*
 * Places clients' media files under the "patients" folder of the app data directory and writes or
 * deletes them there. patient_media_file_path builds each path from the client id, level, kind,
 * save time and MIME type, and creates the folders on the way. PatientMediaWriter streams bytes
 * into an AtomicFile at that path and keeps the first error until finish() commits or reports it.
 * save_patient_video feeds the writer decoded Base64, and deletion resolves each path and refuses
 * any that lies outside the canonical root.
 */
#include "core/patient_media.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/base64.hpp"
#include "core/file_io.hpp"

namespace parlivo::core {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> media_kinds{"recording", "composite", "composite-poster"};

// Whether `path` is `root` or lies below it, compared by whole components; both are canonical.
bool is_within(const std::string& path, const std::string& root) noexcept {
    if (!path.starts_with(root)) return false;
    // Whole components matter: with root "/d/patients", "/d/patients/x" is within but
    // "/d/patients2/x" is not; a root ending in '/', such as "/", holds every path that starts
    // with it.
    return path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/';
}

}  // namespace

std::string_view media_extension(std::string_view mime_type) noexcept {
    if (mime_type == "video/quicktime") return "mov";
    if (mime_type == "image/jpeg") return "jpg";
    if (mime_type == "image/png") return "png";
    if (mime_type == "video/mp4") return "mp4";
    // Comparison is exact and case-sensitive, so "video/mp4;codecs=avc1" or "VIDEO/MP4" gets
    // "webm".
    return "webm";
}

std::expected<fs::path, std::string> patient_media_dir(const AppFolders& folders) {
    const auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected("Could not resolve app data directory: " + data_dir.error());
    fs::path root = *data_dir / "patients";
    // This runs on every call, so a root removed in the meantime is made again.
    if (const auto created = create_private_directories(root); !created) {
        return std::unexpected("Could not create patient media directory: " + created.error().message());
    }
    return root;
}

std::expected<fs::path, std::string> ensure_patient_media_directory(const AppFolders& folders,
                                                                    std::string_view patient_id) {
    // The client id becomes a folder name, so it must name exactly one folder inside the media root.
    if (!is_single_path_component(patient_id)) return std::unexpected(std::string("Unsupported patient id"));
    const auto root = patient_media_dir(folders);
    if (!root) return std::unexpected(root.error());
    fs::path folder = *root / patient_id;
    if (const auto created = create_private_directories(folder); !created) {
        return std::unexpected("Could not create patient-specific media directory: " + created.error().message());
    }
    return folder;
}

PatientMediaWriter::PatientMediaWriter(fs::path path, std::expected<AtomicFile, std::error_code> file)
    : path_(std::move(path)) {
    // Exactly one of file_ and error_ ends up set; write() and finish() test error_ first, so
    // file_ is only read when creation worked.
    if (file) {
        file_.emplace(std::move(*file));
    } else {
        error_ = file.error();
    }
}

std::expected<fs::path, std::string> patient_media_file_path(const AppFolders& folders, const PatientMediaFile& file,
                                                             std::int64_t saved_at) {
    const auto folder = ensure_patient_media_directory(folders, file.patientId);
    if (!folder) return std::unexpected(folder.error());
    const std::string_view extension = media_extension(file.mimeType);
    // The client folder already exists by the time an unknown kind is refused.
    if (std::find(media_kinds.begin(), media_kinds.end(), file.kind) == media_kinds.end()) {
        return std::unexpected(std::string("Unsupported patient video kind"));
    }
    // Level 3, kind "recording", saved_at 1000 and "video/mp4" give "level-3-recording-1000.mp4";
    // level -2 gives a name starting "level--2-".
    return *folder / ("level-" + std::to_string(file.levelId) + "-" + std::string(file.kind) + "-" +
                      std::to_string(saved_at) + "." + std::string(extension));
}

std::expected<PatientMediaWriter, std::string> PatientMediaWriter::open(const AppFolders& folders,
                                                                        const PatientMediaFile& file,
                                                                        std::int64_t saved_at) {
    auto path = patient_media_file_path(folders, file, saved_at);
    if (!path) return std::unexpected(path.error());
    // A failed AtomicFile::create does not fail here; the writer carries the error and finish()
    // reports it.
    return to(std::move(*path));
}

PatientMediaWriter PatientMediaWriter::to(fs::path path) {
    auto atomic = AtomicFile::create(path);
    return PatientMediaWriter(std::move(path), std::move(atomic));
}

void PatientMediaWriter::write(std::string_view bytes) {
    // Once a write fails, later pieces are dropped, so the first failure is the one finish()
    // reports.
    if (error_) return;
    if (const auto written = file_->write(bytes); !written) error_ = written.error();
}

std::expected<fs::path, std::string> PatientMediaWriter::finish() && {
    if (!error_) {
        // Commit runs only when every write worked.
        if (const auto committed = file_->commit(); !committed) error_ = committed.error();
    }
    if (error_) return std::unexpected("Could not save recording: " + error_->message());
    return std::move(path_);
}

std::expected<fs::path, std::string> save_patient_video(const AppFolders& folders, const PatientMediaFile& file,
                                                        std::string_view base64_data, std::int64_t saved_at) {
    auto writer = PatientMediaWriter::open(folders, file, saved_at);
    if (!writer) return std::unexpected(writer.error());
    // Decoded a piece at a time straight into the file, so a large video is never held twice.
    const auto decoded = decode_base64_in_pieces(base64_data, [&](std::string_view bytes) { writer->write(bytes); });
    // A decode error returns before finish(), so it wins over any write error, and the writer
    // dropped here leaves no file.
    if (!decoded) return std::unexpected("Could not decode recording data: " + decoded.error());
    return std::move(*writer).finish();
}

std::expected<void, std::string> delete_patient_media_files(const AppFolders& folders, std::span<const std::string> paths) {
    const auto root = patient_media_dir(folders);
    if (!root) return std::unexpected(root.error());
    std::error_code error;
    // The root is made canonical once, so each resolved path is compared with it in the same form.
    const fs::path canonical_root = fs::canonical(*root, error);
    if (error) return std::unexpected("Could not resolve patient media directory: " + error.message());

    for (const std::string& path : paths) {
        // A path with a NUL byte names nothing the system could look up.
        struct stat info{};
        // Any stat failure, not only a missing file, skips the path without an error.
        if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) continue;
        // canonical follows symbolic links, so a link inside the root that points outside is
        // refused, and the file removed is the link's target rather than the link itself.
        const fs::path canonical = fs::canonical(path, error);
        if (error) return std::unexpected("Could not resolve saved media path: " + error.message());
        if (!is_within(canonical.native(), canonical_root.native())) {
            return std::unexpected(std::string("Refused to delete a file outside the patient media directory."));
        }
        // unlink, unlike remove(), refuses folders.
        if (::unlink(canonical.c_str()) != 0) {
            // Files removed before a failure stay removed.
            return std::unexpected("Could not delete saved media file: " + last_system_error().message());
        }
    }
    return {};
}

}  // namespace parlivo::core
