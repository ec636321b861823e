#include "core/device_identifier.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "core/file_io.hpp"
#include "core/utf8.hpp"

namespace parlivo::core {

std::expected<std::string, std::error_code> make_device_uuid() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10xx

    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex_digits[bytes[i] >> 4];
        text += hex_digits[bytes[i] & 0xF];
    }
    return text;
}

std::expected<std::string, std::string> get_or_create_device_uuid(const AppFolders& folders) {
    const auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected("Could not resolve app data directory: " + data_dir.error());
    std::error_code error;
    std::filesystem::create_directories(*data_dir, error);
    if (error) return std::unexpected("Could not create app data directory: " + error_text(error));
    const auto path = *data_dir / "device-uuid.txt";

    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        const auto text = read_whole_file(path);
        if (!text) return std::unexpected("Could not read device UUID: " + error_text(text.error()));
        if (const auto bad_byte = find_invalid_utf8(*text)) {
            return std::unexpected("Could not read device UUID: file is not valid UTF-8 (byte offset " +
                                   std::to_string(*bad_byte) + ")");
        }
        if (const auto stored = trim_unicode_whitespace(*text); !stored.empty()) return std::string(stored);
    }

    auto uuid = make_device_uuid();
    if (!uuid) return std::unexpected("Could not write device UUID: no random source: " + error_text(uuid.error()));
    if (const auto written = write_file_atomically(path, *uuid); !written) {
        return std::unexpected("Could not write device UUID: " + error_text(written.error()));
    }
    return *uuid;
}

}  // namespace parlivo::core
