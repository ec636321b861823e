/*
 * Finds, reads and saves the state file in the app data folder. Reading turns a missing file into
 * the default state and otherwise requires valid UTF-8 that parses. load_app_state records a
 * failure in the guard. The next save_app_state through that guard then renames the unreadable
 * file aside before writing, and clears the flag only once the rename succeeded.
 */
#include "core/app_state_file.hpp"

#include <sys/stat.h>

#include "core/app_data_folder.hpp"
#include "core/clock.hpp"
#include "core/file_io.hpp"
#include "core/state_codec.hpp"
#include "core/utf8.hpp"

namespace parlivo::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view state_file_name = "desktop-state.json";
constexpr std::string_view unreadable_prefix = "desktop-state.json.unreadable-";
constexpr int max_name_attempts = 100;

// Renames the state file to "desktop-state.json.unreadable-<seconds>", numbered when that name
// is taken. No state file is no error.
std::expected<void, std::error_code> move_aside(const fs::path& state_path) {
    // Names carry the current Unix seconds; the second attempt appends "-2", as in
    // "desktop-state.json.unreadable-1000-2".
    const fs::path base = state_path.parent_path() / (std::string(unreadable_prefix) + std::to_string(unix_seconds_now()));
    for (int attempt = 1;; ++attempt) {
        const fs::path aside = attempt == 1 ? base : fs::path(base.native() + "-" + std::to_string(attempt));
        auto moved = rename_without_replacing(state_path, aside);
        // The file has vanished since the load, so there is nothing left to keep and the save goes
        // on.
        if (!moved && moved.error() == std::errc::no_such_file_or_directory) return {};
        // Only a taken name leads to another attempt; after the hundredth, the file_exists error
        // is returned and nothing is written.
        if (moved || moved.error() != std::errc::file_exists || attempt == max_name_attempts) return moved;
    }
}

}  // namespace

std::expected<fs::path, std::string> app_state_path(const AppFolders& folders) {
    const auto data_dir = ensure_app_data_dir(folders);
    if (!data_dir) return std::unexpected(data_dir.error());
    return *data_dir / state_file_name;
}

std::expected<DesktopAppState, std::string> read_app_state(const AppFolders& folders) {
    const auto path = app_state_path(folders);
    if (!path) return std::unexpected(path.error());

    struct stat info{};
    // Any stat failure gives the default state here; a file that exists but cannot be opened fails
    // in the read below instead.
    if (::stat(path->c_str(), &info) != 0) return DesktopAppState{};

    const auto text = read_whole_file(*path);
    if (!text) return std::unexpected("Could not read app state: " + text.error().message());
    if (const auto bad_byte = find_invalid_utf8(*text)) {
        return std::unexpected("Could not read app state: file is not valid UTF-8 (byte offset " +
                               std::to_string(*bad_byte) + ")");
    }
    auto state = parse_app_state(*text);
    if (!state) return std::unexpected("Could not parse app state: " + state.error());
    return state;
}

std::expected<DesktopAppState, std::string> load_app_state(const AppFolders& folders, AppStateGuard& guard) {
    auto state = read_app_state(folders);
    // A successful load clears the flag as well, so only the latest load decides what the next
    // save does.
    guard.load_failed_ = !state.has_value();
    return state;
}

std::expected<void, std::string> save_app_state(const AppFolders& folders, AppStateGuard& guard,
                                                const DesktopAppState& state) {
    const auto path = app_state_path(folders);
    if (!path) return std::unexpected(path.error());
    if (guard.load_failed_) {
        if (const auto moved = move_aside(*path); !moved) {
            return std::unexpected("Could not write app state: the file that could not be loaded could not be moved aside: " +
                                   moved.error().message());
        }
        // Cleared as soon as the old file is aside, so if the write below fails the next save does
        // not try to move a file again.
        guard.load_failed_ = false;
    }
    const std::string text = render_app_state(state, StateLayout::file);
    if (const auto written = write_file_atomically(*path, text); !written) {
        return std::unexpected("Could not write app state: " + written.error().message());
    }
    return {};
}

}  // namespace parlivo::core
