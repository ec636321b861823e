#include "core/media_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/working_media.hpp"

namespace parlivo::core {
namespace fs = std::filesystem;
namespace {

fs::path canonical_or_lexical(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool has_parent_component(const fs::path& path) {
    return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Whether `path` is `root` followed by at least one component, none of them hidden.
bool below_root(const fs::path& path, const fs::path& root) {
    auto part = path.begin();
    for (const fs::path& root_part : root) {
        if (root_part.empty()) continue;  // the empty name a trailing separator leaves
        if (part == path.end() || *part != root_part) return false;
        ++part;
    }
    if (part == path.end()) return false;
    for (; part != path.end(); ++part) {
        if (part->native().starts_with('.')) return false;
    }
    return true;
}

}  // namespace

MediaScope::MediaScope(const std::vector<fs::path>& roots) {
    roots_.reserve(roots.size());
    for (const fs::path& root : roots) roots_.push_back(canonical_or_lexical(root));
}

MediaScope MediaScope::for_app(const fs::path& resource_dir, const fs::path& app_data_dir) {
    // The working folder is hidden, so the data folder's root never covers it: it is a root of
    // its own, which serves the take's unsaved files to the page.
    std::vector<fs::path> roots{resource_dir, app_data_dir, app_data_dir / working_folder_name};
    std::error_code error;
    for (fs::directory_iterator entry(resource_dir, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_symlink(error) && !entry->path().filename().native().starts_with('.')) {
            roots.push_back(entry->path());
        }
    }
    return MediaScope(roots);
}

bool MediaScope::covers(const fs::path& canonical_path) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const fs::path& root) { return below_root(canonical_path, root); });
}

std::expected<fs::path, MediaRefusal> MediaScope::resolve(std::string_view request_path) const {
    const fs::path requested(request_path);
    // A NUL would cut the path short in every system call: the file checked would not be
    // the file named.
    if (request_path.find('\0') != std::string_view::npos || !requested.is_absolute() ||
        has_parent_component(requested)) {
        return std::unexpected(MediaRefusal::forbidden);
    }
    std::error_code error;
    fs::path resolved = fs::canonical(requested, error);
    if (!error) {
        if (!covers(resolved)) return std::unexpected(MediaRefusal::forbidden);
        return resolved;
    }
    // A missing file is "not found" only where the scope would have allowed it; elsewhere
    // the answer must not reveal whether something exists.
    const bool missing = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    if (missing && covers(canonical_or_lexical(requested))) return std::unexpected(MediaRefusal::not_found);
    return std::unexpected(MediaRefusal::forbidden);
}

MediaFile::MediaFile(FileDescriptor descriptor, fs::path path, std::uint64_t size)
    : descriptor_(std::move(descriptor)), path_(std::move(path)), size_(size) {}

std::expected<MediaFile, MediaRefusal> MediaFile::open(const MediaScope& scope, std::string_view request_path) {
    auto resolved = scope.resolve(request_path);
    if (!resolved) return std::unexpected(resolved.error());

    // Non-blocking, so a FIFO in scope cannot stall the caller's thread before it is
    // recognised as no regular file; reads of regular files ignore the flag.
    auto descriptor = FileDescriptor::open(*resolved, O_RDONLY | O_NONBLOCK);
    if (!descriptor) {
        return std::unexpected(descriptor.error() == std::errc::no_such_file_or_directory ? MediaRefusal::not_found
                                                                                            : MediaRefusal::forbidden);
    }
    struct stat status {};
    if (::fstat(descriptor->get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // Folders and devices are not files the page can load.
        return std::unexpected(MediaRefusal::not_found);
    }
    return MediaFile(std::move(*descriptor), std::move(*resolved), static_cast<std::uint64_t>(status.st_size));
}

std::expected<std::size_t, std::string> MediaFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::pread(descriptor_.get(), buffer.data() + filled, buffer.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace parlivo::core
