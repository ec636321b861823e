#pragma once

#include "core/app_folders.hpp"

namespace parlivo::shell {

// The folders of this platform: the per-user data folder named after the application
// identifier, and the resource folder found from the executable's own location.
class PlatformFolders final : public core::AppFolders {
public:
    [[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir() const override;

    // Installed: <prefix>/share/parlivo-desktop beside <prefix>/bin. In a dev build run from its
    // build tree: the build folder holding the executable, which links the sample media.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> resource_dir() const override;

    // Cache folder for the web view, kept apart from anything the page may load.
    [[nodiscard]] std::filesystem::path web_cache_dir() const;
};

}  // namespace parlivo::shell
