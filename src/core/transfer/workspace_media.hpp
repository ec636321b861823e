#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace parlivo::transfer {

// A media file of the workspace: a plain, not hidden file directly in a client's folder.
struct WorkspaceMediaFile {
    std::string client;  // the client folder's name
    std::string name;
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// Every media file under the data folder's "patients", by client folder and name. Hidden
// entries (temporary files of unfinished writes) and links are left out; a missing media root
// holds nothing.
[[nodiscard]] std::expected<std::vector<WorkspaceMediaFile>, std::error_code> list_workspace_media(
    const std::filesystem::path& data_dir);

// The client folders under "patients" (not links), by name.
[[nodiscard]] std::expected<std::vector<std::string>, std::error_code> list_client_folders(
    const std::filesystem::path& data_dir);

}  // namespace parlivo::transfer
