#pragma once

// The core's one home for operating-system calls on files, folders, randomness, memory and the
// environment.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace parlivo::core {

// Client data is private to the user: folders the app makes are 0700, files 0600.
inline constexpr mode_t private_folder_mode = 0700;
inline constexpr mode_t private_file_mode = 0600;

// The error the last failed system call left in errno.
[[nodiscard]] std::error_code last_system_error() noexcept;

// Owns one open file descriptor and closes it when it goes; movable, never copied.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    // open(2) with O_CLOEXEC added; `mode` applies when the flags create a file.
    [[nodiscard]] static std::expected<FileDescriptor, std::error_code> open(const std::filesystem::path& path,
                                                                             int flags, mode_t mode = 0);

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

    // Closes now and reports what close(2) says: some file systems report delayed write
    // errors only there.
    [[nodiscard]] std::expected<void, std::error_code> close() noexcept;

private:
    int fd_ = -1;
};

// Fills `bytes` from the kernel's random source.
[[nodiscard]] std::expected<void, std::error_code> fill_random(std::span<unsigned char> bytes) noexcept;

// `byte_count` random bytes from the kernel, as lower-case hexadecimal text: a run's secrets.
[[nodiscard]] std::expected<std::string, std::error_code> random_hex(std::size_t byte_count);

// Creates `folder` and every missing parent as private folders; folders that exist are left
// as they are.
[[nodiscard]] std::expected<void, std::error_code> create_private_directories(const std::filesystem::path& folder);

// Renames `from` to `to`, failing with `std::errc::file_exists` rather than replacing `to`.
[[nodiscard]] std::expected<void, std::error_code> rename_without_replacing(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

// Bytes an unprivileged writer may still put on the file system that holds `path`.
[[nodiscard]] std::expected<std::uint64_t, std::error_code> free_disk_bytes(const std::filesystem::path& path);

// Sets `name` to `value` in the environment that processes started from here inherit, unless
// the environment already sets it. Call it before this process starts a thread.
void set_environment_default(const char* name, const char* value) noexcept;

// Hands the memory the allocator holds free back to the system. Work on other threads frees its
// buffers into heaps that stay resident, pinned by any block still in use above them.
void return_free_memory() noexcept;

}  // namespace parlivo::core
