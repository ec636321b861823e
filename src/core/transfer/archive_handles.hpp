#pragma once

// The one home of libarchive's objects: each kind has one owner here that frees it with the
// library's own function.

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace parlivo::transfer {

struct ArchiveReadFree {
    void operator()(archive* handle) const noexcept { archive_read_free(handle); }
};
// An archive being read.
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

struct ArchiveWriteFree {
    void operator()(archive* handle) const noexcept { archive_write_free(handle); }
};
// An archive being written; freeing one that was not closed abandons it.
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;

struct ArchiveEntryFree {
    void operator()(archive_entry* entry) const noexcept { archive_entry_free(entry); }
};
using ArchiveEntry = std::unique_ptr<archive_entry, ArchiveEntryFree>;

// The library's description of the last fault of `handle`.
[[nodiscard]] std::string archive_error_text(archive* handle);

}  // namespace parlivo::transfer
