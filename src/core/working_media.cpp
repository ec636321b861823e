/*
 * Names, checks, clears and saves files in the working folder under the app data folder.
 * new_working_file makes that folder owner-only and gives each file a random name. is_working_file
 * accepts only a path spelled as the folder joined with a visible name, whose entry is a regular
 * file or missing. save_working_media moves such a file into the client's folder through
 * rename_durably, and clear_working_media removes everything else.
 */
#include "core/working_media.hpp"

#include <system_error>

#include "core/clock.hpp"
#include "core/device_identifier.hpp"
#include "core/file_io.hpp"

namespace parlivo::core {
namespace {

namespace fs = std::filesystem;

constexpr const char* refused_outside = "Refused to save a file from outside the working media folder.";


}  // namespace

bool is_visible_file_name(std::string_view name) noexcept {
    // For example, ".hidden" fails on its leading dot.
    return is_single_path_component(name) && !name.starts_with('.');
}

std::expected<fs::path, std::string> working_media_dir(const AppFolders& folders) {
    const auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected("Could not resolve app data directory: " + data_dir.error());
    return *data_dir / working_folder_name;
}

std::expected<fs::path, std::string> new_working_file(const AppFolders& folders, std::string_view stem,
                                                      std::string_view extension) {
    auto folder = working_media_dir(folders);
    if (!folder) return std::unexpected(folder.error());
    std::error_code error;
    // No error when the folder already exists, so its permissions are reset on every call.
    fs::create_directories(*folder, error);
    // The client's recorded answer lies here: only the user may look in.
    if (!error) fs::permissions(*folder, fs::perms::owner_all, fs::perm_options::replace, error);
    // Creating the folder and setting its permissions both fail with this same message.
    if (error) return std::unexpected("Could not create working media directory: " + error_text(error));
    const auto unique = make_device_uuid();
    if (!unique) return std::unexpected("Could not name a working media file: " + error_text(unique.error()));
    // For example, stem "combo" and extension "webm" give "<folder>/combo-<uuid>.webm".
    return *folder / (std::string(stem) + "-" + *unique + "." + std::string(extension));
}

bool is_working_file(const AppFolders& folders, std::string_view path) {
    const auto folder = working_media_dir(folders);
    // A path with an embedded NUL is refused, since the filesystem would see it cut short.
    if (!folder || path.find('\0') != std::string_view::npos) return false;
    // Compared as written: the page only hands back paths the native side gave it, so anything
    // that needs normalising to match is not one of them.
    const fs::path candidate(path);
    // parent_path must equal the folder as spelled, so a path reaching it through ".." fails here.
    if (candidate.parent_path() != *folder || !is_visible_file_name(candidate.filename().native())) return false;
    // A file that has gone meanwhile (a discarded take) is still named rightly; its move fails.
    std::error_code error;
    // symlink_status looks at the entry itself, so a link is refused, not followed. A missing
    // entry reads as not_found and is accepted, while any other lookup failure reads as none and
    // is refused.
    const fs::file_type type = fs::symlink_status(candidate, error).type();
    return type == fs::file_type::regular || type == fs::file_type::not_found;
}

void clear_working_media(const AppFolders& folders, const fs::path& keep) {
    const auto folder = working_media_dir(folders);
    if (!folder) return;
    std::error_code error;
    // Stops at the first error in opening or advancing, so a missing folder removes nothing.
    for (fs::directory_iterator entry(*folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path() == keep) continue;
        std::error_code ignored;
        // fs::remove leaves a non-empty subfolder in place.
        fs::remove(entry->path(), ignored);
    }
}

std::expected<fs::path, std::string> save_working_media(const AppFolders& folders, const PatientMediaFile& file,
                                                        std::string_view working_path) {
    if (!is_working_file(folders, working_path)) return std::unexpected(std::string(refused_outside));
    // The destination name takes the current Unix time.
    auto path = patient_media_file_path(folders, file, unix_seconds_now());
    if (!path) return std::unexpected(path.error());
    if (const auto moved = rename_durably(fs::path(working_path), *path); !moved) {
        return std::unexpected("Could not save recording: " + error_text(moved.error()));
    }
    return path;
}

}  // namespace parlivo::core
