#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace parlivo::core {

// The two folders every command works in. The shell resolves the real ones from
// the platform; tests hand in temporary folders. A failed lookup carries the
// platform's own description, which the commands append to their error text.
class AppFolders {
public:
    virtual ~AppFolders() = default;

    // Per-user application data folder (state file, device identifier, media root).
    [[nodiscard]] virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;

    // Folder of the installed resource files (scenario videos and thumbnails).
    [[nodiscard]] virtual std::expected<std::filesystem::path, std::string> resource_dir() const = 0;
};

}  // namespace parlivo::core
