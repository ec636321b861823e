/*
 * Test helpers that write a tar archive from hand-made entries and read one back into the same
 * form, through libarchive and the transfer handle types. Writing covers files, folders, symbolic
 * and hard links, so tests can build unusual archives; reading keeps only the name, folder-or-file
 * and the data bytes.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/transfer/archive_handles.hpp"

namespace parlivo::test {

// One entry of a hand-made archive.
struct TarEntry {
    // Links take their target from content; read_tar types every entry that isn't a folder as a
    // file, links included.
    enum class Type { file, folder, symbolic_link, hard_link };
    std::string name;
    std::string content;  // a file's bytes, or a link's target
    Type type = Type::file;
};

// Writes a plain tar archive of `entries`, in order.
inline void write_tar(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
    const transfer::ArchiveWriter writer(archive_write_new());
    archive_write_set_format_pax_restricted(writer.get());
    // ASSERT_ in a void function returns from it on failure, leaving the archive unwritten.
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const TarEntry& item : entries) {
        const transfer::ArchiveEntry entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        switch (item.type) {
        case TarEntry::Type::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
            break;
        case TarEntry::Type::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
        case TarEntry::Type::symbolic_link:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.content.c_str());
            break;
        case TarEntry::Type::hard_link:
            // A hard link is a regular-file header carrying a link target and no data of its own.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.content.c_str());
            break;
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << item.name;
        // Only files with bytes get a data call; a link's content already went into its header.
        if (item.type == TarEntry::Type::file && !item.content.empty()) {
            ASSERT_EQ(archive_write_data(writer.get(), item.content.data(), item.content.size()),
                      static_cast<la_ssize_t>(item.content.size()));
        }
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// The entries of an archive, in order, with a file's bytes.
inline std::vector<TarEntry> read_tar(const std::filesystem::path& path) {
    std::vector<TarEntry> entries;
    const transfer::ArchiveReader reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(archive_read_open_filename(reader.get(), path.c_str(), 1 << 16), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    // Stops at the first result other than ARCHIVE_OK, which covers the end of the archive and any
    // warning.
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        TarEntry item{archive_entry_pathname(entry), {}, TarEntry::Type::file};
        if (archive_entry_filetype(entry) == AE_IFDIR) item.type = TarEntry::Type::folder;
        char buffer[65536];
        // Reads in 64 KiB pieces until a call returns zero at the end of the entry, or an error.
        for (la_ssize_t got; (got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0;) {
            item.content.append(buffer, static_cast<std::size_t>(got));
        }
        entries.push_back(std::move(item));
    }
    return entries;
}

}  // namespace parlivo::test
