#pragma once

#include <expected>
#include <string>
#include <system_error>

#include "core/app_folders.hpp"

namespace parlivo::core {

// A random version-4 UUID in lower-case hyphenated form, from the kernel's random source.
[[nodiscard]] std::expected<std::string, std::error_code> make_device_uuid();

// The identifier kept in "device-uuid.txt"; made and stored on first use, or when the file
// holds only whitespace.
[[nodiscard]] std::expected<std::string, std::string> get_or_create_device_uuid(const AppFolders& folders);

}  // namespace parlivo::core
