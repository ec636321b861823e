/*
 * Reads a backup tar entry by entry through libarchive, from a file descriptor the reader opens
 * itself. open checks that the path is a regular file and sets up a tar-only reader. next
 * classifies each entry's name and type and refuses sparse entries. read_data and read_whole then
 * stream the current entry's bytes, and each fault becomes a TransferFailure.
 */
#include "core/transfer/backup_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/transfer/transfer_files.hpp"

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

// The file is read in blocks of 1 MiB.
constexpr std::size_t read_block_size = std::size_t{1} << 20;

core::ArchiveEntryType type_of(archive_entry* entry) {
    // An entry with a hard-link target counts as a hard link, whatever file type it claims.
    if (archive_entry_hardlink(entry) != nullptr) return core::ArchiveEntryType::hard_link;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return core::ArchiveEntryType::file;
    case AE_IFDIR: return core::ArchiveEntryType::folder;
    case AE_IFLNK: return core::ArchiveEntryType::symbolic_link;
    default: return core::ArchiveEntryType::other;
    }
}

}  // namespace

TransferFailure damaged_backup(std::string cause) { return {"The backup is damaged: " + std::move(cause)}; }

std::expected<BackupArchiveReader, TransferFailure> BackupArchiveReader::open(const fs::path& archive_path) {
    // Opened here, so that the system's reason for a file that cannot be read is told apart
    // from a file that is no archive.
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(TransferFailure{"Could not read the backup: " + core::last_system_error().message()});
    // The reader owns fd from here, so its destructor closes it on each early return below.
    BackupArchiveReader reader(ArchiveReader(archive_read_new()), fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected(TransferFailure{"Could not read the backup: it is not a file"});
    }
    reader.archive_size_ = static_cast<std::uint64_t>(info.st_size);
    // Only the plain tar that backups are: no compression, no other formats to get wrong.
    archive_read_support_format_tar(reader.handle_.get());
    if (archive_read_open_fd(reader.handle_.get(), fd, read_block_size) != ARCHIVE_OK) {
        return std::unexpected(TransferFailure{"This file is not a Parlivo Desktop backup: it is not a tar archive"});
    }
    return reader;
}

TransferFailure BackupArchiveReader::damaged() const { return damaged_backup(archive_error_text(handle_.get())); }

std::expected<std::optional<NamedBackupEntry>, TransferFailure> BackupArchiveReader::next() {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(handle_.get(), &entry);
    if (status == ARCHIVE_EOF) return std::nullopt;
    // ARCHIVE_WARN is accepted like ARCHIVE_OK; any other status but EOF marks the backup as
    // damaged.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::unexpected(damaged());
    const char* utf8_name = archive_entry_pathname_utf8(entry);
    // The UTF-8 name is preferred and the raw name is the fallback. An entry with neither gets an
    // empty name, which classify_backup_entry then judges.
    const char* name = utf8_name != nullptr ? utf8_name : archive_entry_pathname(entry);
    current_name_ = name != nullptr ? name : "";
    auto classified = core::classify_backup_entry(current_name_, type_of(entry));
    if (!classified) return std::unexpected(TransferFailure{classified.error()});
    // Entries with sparse regions are refused outright, before read_data would meet gaps in them.
    if (archive_entry_sparse_count(entry) > 0) return std::unexpected(damaged_backup(current_name_ + " has holes"));
    return NamedBackupEntry{current_name_, std::move(*classified)};
}

std::expected<std::uint64_t, TransferFailure> BackupArchiveReader::read_data(const std::function<bool(std::string_view)>& consume) {
    std::uint64_t total = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(handle_.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) return total;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::unexpected(damaged());
        // Each block must start where the last one ended. After two blocks of 512 bytes the next
        // offset must be 1024; a larger offset means a skipped hole.
        if (offset < 0 || static_cast<std::uint64_t>(offset) != total) {
            return std::unexpected(damaged_backup(current_name_ + " has holes"));
        }
        total += size;
        // When consume answers false, reading stops and the call answers the bytes handed over so
        // far, the refused block included.
        if (!consume(std::string_view(static_cast<const char*>(block), size))) return total;
    }
}

std::expected<std::string, TransferFailure> BackupArchiveReader::read_whole(std::uint64_t limit) {
    std::string content;
    bool too_large = false;
    const auto read = read_data([&](std::string_view piece) {
        // With limit 1000, 600 bytes held and a piece of 500, the sum 1100 exceeds the limit, so
        // the piece is dropped and reading stops.
        too_large = content.size() + piece.size() > limit;
        if (!too_large) content.append(piece);
        return !too_large;
    });
    if (!read) return std::unexpected(read.error());
    if (too_large) return std::unexpected(damaged_backup(current_name_ + " is too large"));
    return content;
}

// The moved-from reader's fd_ becomes -1, so only one destructor closes the descriptor.
BackupArchiveReader::BackupArchiveReader(BackupArchiveReader&& other) noexcept
    : handle_(std::move(other.handle_)), fd_(std::exchange(other.fd_, -1)), archive_size_(other.archive_size_),
      current_name_(std::move(other.current_name_)) {}

BackupArchiveReader::~BackupArchiveReader() {
    // The libarchive handle is freed before the descriptor it reads from is closed.
    handle_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t BackupArchiveReader::bytes_read() const noexcept {
    // Filter index -1 names the last filter in the chain, the one reading the file, so this counts
    // the bytes taken from the archive file so far.
    return static_cast<std::uint64_t>(archive_filter_bytes(handle_.get(), -1));
}

}  // namespace parlivo::transfer
