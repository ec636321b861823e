#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/backup_entry.hpp"
#include "core/transfer/archive_handles.hpp"
#include "core/transfer/transfer_outcome.hpp"

namespace parlivo::transfer {

// An entry of a backup that passed the entry rules, with its name as the archive gives it.
struct NamedBackupEntry {
    std::string name;
    core::BackupEntry entry;
};

// Reads a backup archive entry by entry. Every entry is checked against the entry rules before
// anyone sees it, so an unsafe one ends the reading with its refusal.
class BackupArchiveReader {
public:
    [[nodiscard]] static std::expected<BackupArchiveReader, TransferFailure> open(const std::filesystem::path& archive_path);

    BackupArchiveReader(BackupArchiveReader&& other) noexcept;
    BackupArchiveReader& operator=(BackupArchiveReader&&) = delete;
    BackupArchiveReader(const BackupArchiveReader&) = delete;
    BackupArchiveReader& operator=(const BackupArchiveReader&) = delete;
    ~BackupArchiveReader();

    // The next entry; nothing after the last.
    [[nodiscard]] std::expected<std::optional<NamedBackupEntry>, TransferFailure> next();

    // Hands the current entry's data to `consume` piece by piece, until it returns false; answers
    // the number of bytes handed over. Data not read is skipped by next().
    [[nodiscard]] std::expected<std::uint64_t, TransferFailure> read_data(const std::function<bool(std::string_view)>& consume);

    // Reads the current entry whole, refusing one over `limit` bytes.
    [[nodiscard]] std::expected<std::string, TransferFailure> read_whole(std::uint64_t limit);

    [[nodiscard]] std::uint64_t bytes_read() const noexcept;
    [[nodiscard]] std::uint64_t archive_size() const noexcept { return archive_size_; }

private:
    BackupArchiveReader(ArchiveReader handle, int fd) noexcept : handle_(std::move(handle)), fd_(fd) {}
    [[nodiscard]] TransferFailure damaged() const;

    ArchiveReader handle_;
    int fd_;
    std::uint64_t archive_size_ = 0;
    std::string current_name_;
};

// The sentence for a backup whose content does not hold together.
[[nodiscard]] TransferFailure damaged_backup(std::string cause);

}  // namespace parlivo::transfer
