#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_folders.hpp"
#include "core/patient_media.hpp"

namespace parlivo::core {

// The take's files that are no client's saved media yet: the response the page uploads once a
// recording has stopped, and the combined video and poster made from it. They live in the hidden
// folder ".working" of the app data folder. Nothing there counts as saved; "Save Combo" moves a
// file into the client's folder. The folder is emptied at start-up, at exit and whenever the
// page is replaced, so everything in it belongs to this run's page, which alone loads it through
// the media server (under the run's token).
inline constexpr std::string_view working_folder_name = ".working";

// Whether `name` names one entry of a folder that is not hidden: what the page may name in the
// working folder or the scenarios folder.
[[nodiscard]] bool is_visible_file_name(std::string_view name) noexcept;

// The working folder's path; it may not exist yet.
[[nodiscard]] std::expected<std::filesystem::path, std::string> working_media_dir(const AppFolders& folders);

// A path for a new file "<stem>-<random UUID>.<extension>" in the working folder, which is
// created (private) when missing. Fails with "Could not create working media directory: " or
// "Could not name a working media file: " and the cause.
[[nodiscard]] std::expected<std::filesystem::path, std::string> new_working_file(const AppFolders& folders,
                                                                                std::string_view stem,
                                                                                std::string_view extension);

// Whether a path the page hands back names a file the native side puts in the working folder:
// the working folder's path joined with a visible file name, written exactly so, where nothing
// but a regular file (no link, no folder) is found, if anything is.
[[nodiscard]] bool is_working_file(const AppFolders& folders, std::string_view path);

// Removes every file in the working folder except `keep` (when given). A composition writing
// there must have stopped. Files that cannot be removed stay; the next clearing tries again.
void clear_working_media(const AppFolders& folders, const std::filesystem::path& keep = {});

// Moves the working file at `working_path` into the client's folder under the name
// save_patient_video gives the same file, and answers its new path. Checked in this order:
// "Refused to save a file from outside the working media folder." for any path that
// is_working_file refuses (nothing is created then); the client folder, with the texts of
// ensure_patient_media_directory; "Unsupported patient video kind"; and "Could not save
// recording: " with the cause when the move fails.
[[nodiscard]] std::expected<std::filesystem::path, std::string> save_working_media(const AppFolders& folders,
                                                                                  const PatientMediaFile& file,
                                                                                  std::string_view working_path);

}  // namespace parlivo::core
