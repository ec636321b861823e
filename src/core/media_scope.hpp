#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/os.hpp"

namespace parlivo::core {

// Why a local media request is refused, and with which HTTP status.
enum class MediaRefusal {
    forbidden,  // 403: outside the scope, "..", a hidden component, or unreadable
    not_found,  // 404: inside the scope but no such file
};

[[nodiscard]] constexpr unsigned http_status(MediaRefusal refusal) {
    return refusal == MediaRefusal::forbidden ? 403 : 404;
}

// The folders whose files the page may load: every file at any depth below a root, except
// through a component that begins with ".". Roots match exactly, letter case included: on a
// case-sensitive file system a folder whose name differs only in case is another folder.
class MediaScope {
public:
    // Roots are kept in canonical form so they compare with canonical request paths.
    explicit MediaScope(const std::vector<std::filesystem::path>& roots);

    // The scope of the app: the resource folder, the per-user data folder (which on this
    // platform doubles as the local data folder) and, within it, the hidden working folder of
    // the take's unsaved files. The resource folder is installed content:
    // links placed directly inside it (the build tree links its sample media this way) are
    // followed, and their targets join the scope.
    [[nodiscard]] static MediaScope for_app(const std::filesystem::path& resource_dir,
                                            const std::filesystem::path& app_data_dir);

    // Whether a canonical path lies below one of the roots without a hidden component.
    [[nodiscard]] bool covers(const std::filesystem::path& canonical_path) const;

    // The canonical path of the file named by a decoded request path, or why it is refused.
    [[nodiscard]] std::expected<std::filesystem::path, MediaRefusal> resolve(std::string_view request_path) const;

private:
    std::vector<std::filesystem::path> roots_;
};

// A media file opened for reading; closes its descriptor when it goes.
class MediaFile {
public:
    // Opens the file a request names, applying every scope rule; refused requests give their status.
    [[nodiscard]] static std::expected<MediaFile, MediaRefusal> open(const MediaScope& scope,
                                                                     std::string_view request_path);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Fills `buffer` from `offset` and returns how many bytes it holds: fewer than asked only
    // at the end of the file. A read failure gives the system's description.
    [[nodiscard]] std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<char> buffer) const;

private:
    MediaFile(FileDescriptor descriptor, std::filesystem::path path, std::uint64_t size);

    FileDescriptor descriptor_;
    std::filesystem::path path_;
    std::uint64_t size_;
};

}  // namespace parlivo::core
