#include "core/app_state_file.hpp"

#include <sys/stat.h>

#include "core/clock.hpp"
#include "core/file_io.hpp"
#include "core/state_codec.hpp"
#include "core/utf8.hpp"

namespace parlivo::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view state_file_name = "desktop-state.json";
constexpr std::string_view unreadable_copy_prefix = "desktop-state.json.unreadable-";

bool holds_same_bytes(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != bytes.size()) return false;
    const auto content = read_whole_file(path);
    return content && *content == bytes;
}

// Keeps `bytes` as "desktop-state.json.unreadable-<seconds>" unless an earlier copy already
// holds them. Two different contents within one second get a numbered name.
std::expected<void, std::error_code> keep_unreadable_copy(const fs::path& state_path, std::string_view bytes) {
    const fs::path folder = state_path.parent_path();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().native().starts_with(unreadable_copy_prefix) && holds_same_bytes(entry.path(), bytes)) {
            return {};
        }
    }
    if (error) return std::unexpected(error);

    const std::string name = std::string(unreadable_copy_prefix) + std::to_string(unix_seconds_now());
    for (int attempt = 1;; ++attempt) {
        const fs::path copy = folder / (attempt == 1 ? name : name + "-" + std::to_string(attempt));
        auto written = write_new_file_atomically(copy, bytes);
        if (written || written.error() != std::errc::file_exists || attempt == 100) return written;
    }
}

// The load error, with word of the copy when none could be kept.
std::string load_failure(const fs::path& state_path, std::string_view bytes, std::string text) {
    if (const auto kept = keep_unreadable_copy(state_path, bytes); !kept) {
        text += " (a copy of the file could not be kept: " + error_text(kept.error()) + ")";
    }
    return text;
}

}  // namespace

std::expected<fs::path, std::string> app_state_path(const AppFolders& folders) {
    const auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected("Could not resolve app data directory: " + data_dir.error());
    std::error_code error;
    fs::create_directories(*data_dir, error);
    if (error) return std::unexpected("Could not create app data directory: " + error_text(error));
    return *data_dir / state_file_name;
}

std::expected<DesktopAppState, std::string> load_app_state(const AppFolders& folders) {
    const auto path = app_state_path(folders);
    if (!path) return std::unexpected(path.error());

    struct stat info{};
    if (::stat(path->c_str(), &info) != 0) return DesktopAppState{};

    const auto text = read_whole_file(*path);
    if (!text) return std::unexpected("Could not read app state: " + error_text(text.error()));
    if (const auto bad_byte = find_invalid_utf8(*text)) {
        return std::unexpected(load_failure(
            *path, *text, "Could not read app state: file is not valid UTF-8 (byte offset " + std::to_string(*bad_byte) + ")"));
    }
    auto state = parse_app_state(*text);
    if (!state) return std::unexpected(load_failure(*path, *text, "Could not parse app state: " + state.error()));
    return state;
}

std::expected<void, std::string> save_app_state(const AppFolders& folders, const DesktopAppState& state) {
    const auto path = app_state_path(folders);
    if (!path) return std::unexpected(path.error());
    const std::string text = render_app_state(state, StateLayout::file);
    if (const auto written = write_file_atomically(*path, text); !written) {
        return std::unexpected("Could not write app state: " + error_text(written.error()));
    }
    return {};
}

}  // namespace parlivo::core
