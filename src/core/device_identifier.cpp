/*
 * Produces and keeps a random UUID for the installation. get_or_create_device_uuid reads
 * device-uuid.txt from the app data folder, requires it to be valid UTF-8 and returns its trimmed
 * text. When the file is absent or blank, it makes a new UUID with make_device_uuid and writes it
 * atomically.
 */
#include "core/device_identifier.hpp"

#include <sys/stat.h>

#include <array>

#include "core/app_data_folder.hpp"
#include "core/file_io.hpp"
#include "core/utf8.hpp"

namespace parlivo::core {

std::expected<std::string, std::error_code> make_device_uuid() {
    std::array<unsigned char, 16> bytes{};
    if (const auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
    // The high nibble of byte 6 becomes 4, and the top two bits of byte 8 become 10. For example,
    // a byte 8 of 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10xx

    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout: 32 hex digits plus 4
        // hyphens, matching the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex_digits[bytes[i] >> 4];
        text += hex_digits[bytes[i] & 0xF];
    }
    return text;
}

std::expected<std::string, std::string> get_or_create_device_uuid(const AppFolders& folders) {
    const auto data_dir = ensure_app_data_dir(folders);
    if (!data_dir) return std::unexpected(data_dir.error());
    const auto path = *data_dir / "device-uuid.txt";

    struct stat info{};
    // Only an existing file is read. If stat fails for any reason, the code falls through and
    // writes a fresh UUID.
    if (::stat(path.c_str(), &info) == 0) {
        const auto text = read_whole_file(path);
        if (!text) return std::unexpected("Could not read device UUID: " + text.error().message());
        if (const auto bad_byte = find_invalid_utf8(*text)) {
            return std::unexpected("Could not read device UUID: file is not valid UTF-8 (byte offset " +
                                   std::to_string(*bad_byte) + ")");
        }
        // The stored text is returned after trimming without any check that it has the form of a
        // UUID.
        if (const auto stored = trim_unicode_whitespace(*text); !stored.empty()) return std::string(stored);
    }

    auto uuid = make_device_uuid();
    if (!uuid) return std::unexpected("Could not write device UUID: no random source: " + uuid.error().message());
    if (const auto written = write_file_atomically(path, *uuid); !written) {
        return std::unexpected("Could not write device UUID: " + written.error().message());
    }
    return *uuid;
}

}  // namespace parlivo::core
