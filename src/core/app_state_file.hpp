#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/app_folders.hpp"
#include "core/desktop_state.hpp"

namespace parlivo::core {

// What one run of the app remembers about its state file between commands: whether its last
// load failed. The page then starts from the default state, whatever the cause (bad content,
// no permission, no descriptor left), so the save that follows must not replace the file it
// could not read. The shell owns one for the run and hands it to the commands.
class AppStateGuard {
public:
    [[nodiscard]] bool load_failed() const noexcept { return load_failed_; }

private:
    friend std::expected<DesktopAppState, std::string> load_app_state(const AppFolders&, AppStateGuard&);
    friend std::expected<void, std::string> save_app_state(const AppFolders&, AppStateGuard&, const DesktopAppState&);

    bool load_failed_ = false;
};

// Path of "desktop-state.json" in the application data folder, which it creates when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_state_path(const AppFolders& folders);

// The stored state, or the default state when there is no file yet; for readers that never save
// it (export, a restore's merge). A file that cannot be read or parsed is left as it is.
[[nodiscard]] std::expected<DesktopAppState, std::string> read_app_state(const AppFolders& folders);

// read_app_state for the run that saves the state: `guard` remembers whether it failed.
[[nodiscard]] std::expected<DesktopAppState, std::string> load_app_state(const AppFolders& folders,
                                                                        AppStateGuard& guard);

// Replaces the stored state as a whole; a crash leaves the old file or the new one. After a
// failed load the first save moves the old file aside, by rename so that even a file this
// process cannot read keeps its bytes, to "desktop-state.json.unreadable-<seconds>"; if that
// fails nothing is written.
[[nodiscard]] std::expected<void, std::string> save_app_state(const AppFolders& folders, AppStateGuard& guard,
                                                             const DesktopAppState& state);

}  // namespace parlivo::core
