#include "shell/platform_folders.hpp"

#include <glib.h>

#include <system_error>

#include "shell/app_config.hpp"

namespace parlivo::shell {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> PlatformFolders::app_data_dir() const {
    const char* data_home = g_get_user_data_dir();
    if (data_home == nullptr || *data_home == '\0') {
        return std::unexpected(std::string("the user data folder is unknown"));
    }
    return fs::path(data_home) / config::application_id;
}

std::expected<fs::path, std::string> PlatformFolders::resource_dir() const {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("cannot locate the executable: " + error.message());

    const fs::path executable_dir = executable.parent_path();
    const fs::path installed = executable_dir.parent_path() / "share" / config::package_name;
    if (fs::is_directory(installed, error)) return installed;
    // Only a build that runs from its build tree may take the folder it lies in, which holds
    // much besides the sample media; an installed app never serves its bin folder.
    if (config::resources_beside_executable) return executable_dir;
    return std::unexpected("no resource folder at " + installed.string());
}

fs::path PlatformFolders::web_cache_dir() const {
    return fs::path(g_get_user_cache_dir()) / config::application_id;
}

}  // namespace parlivo::shell
