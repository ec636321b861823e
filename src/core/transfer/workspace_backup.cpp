/*
 * Backs up the workspace by streaming the state file, each client media file and a manifest into a
 * pax archive. libarchive writes through ArchiveOutput's callback into an AtomicFile. BackupWriter
 * adds entries and, on failure, picks the more exact of the saved system error and libarchive's
 * text. Each entry is summed as it is written, and the sums and sizes go into the manifest, which
 * is written last. Only after the archive closes is the AtomicFile committed.
 */
#include "core/transfer/workspace_backup.hpp"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "core/backup_entry.hpp"
#include "core/backup_manifest.hpp"
#include "core/calendar_time.hpp"
#include "core/clock.hpp"
#include "core/file_io.hpp"
#include "core/state_codec.hpp"
#include "core/utf8.hpp"
#include "core/transfer/archive_handles.hpp"
#include "core/transfer/background_sha256.hpp"
#include "core/transfer/sha256.hpp"
#include "core/transfer/transfer_files.hpp"
#include "core/transfer/workspace_media.hpp"

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

// Both the file read from the data folder and the name of its entry in the archive.
constexpr std::string_view state_file_name = "desktop-state.json";
// 1 MiB pieces, each read into one buffer that is reused for every media file.
constexpr std::size_t piece_size = std::size_t{1} << 20;

TransferFailure failure(std::string cause) { return {"Could not back up the workspace: " + std::move(cause)}; }
TransferFailure write_failure(const std::error_code& error) {
    return {"Could not write the backup: " + describe_write_failure(error)};
}

// The archive's bytes go straight to the file that becomes the backup; a write fault is kept
// with its system error, which libarchive's own text would lose.
struct ArchiveOutput {
    core::AtomicFile file;
    std::optional<std::error_code> error;

    // libarchive's write callback; `self` is the ArchiveOutput passed to archive_write_open2.
    // Returning -1 makes libarchive fail the current call, and the saved error lets fault() report
    // the real cause.
    static la_ssize_t write(archive*, void* self, const void* bytes, size_t size) {
        auto& output = *static_cast<ArchiveOutput*>(self);
        if (const auto written = output.file.write({static_cast<const char*>(bytes), size}); !written) {
            output.error = written.error();
            return -1;
        }
        return static_cast<la_ssize_t>(size);
    }
};

// One backup being written: entries go in one after another, each summed on the way.
class BackupWriter {
public:
    BackupWriter(archive* handle, ArchiveOutput& output) : archive_(handle), output_(output) {}

    // The fault of the last call, in the clinician's words.
    [[nodiscard]] TransferFailure fault() const {
        // A saved output error is checked first because, once the callback fails, libarchive's own
        // text no longer says why.
        if (output_.error) return write_failure(*output_.error);
        return write_failure_text(archive_error_text(archive_));
    }

    // Each entry is a regular file with mode 0600. The size given here must equal the bytes
    // written after it, or the archive write fails. The mtime has whole seconds only.
    bool begin_entry(std::string_view name, std::uint64_t size, std::int64_t modified) {
        const ArchiveEntry entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), std::string(name).c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        archive_entry_set_mtime(entry.get(), modified, 0);
        return archive_write_header(archive_, entry.get()) == ARCHIVE_OK;
    }

    bool write(std::string_view bytes) {
        // A short write counts as a failure, just like an error.
        return archive_write_data(archive_, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
    }

    // Writes the end of the archive; commit must come only after this succeeds.
    bool close() { return archive_write_close(archive_) == ARCHIVE_OK; }

private:
    static TransferFailure write_failure_text(std::string text) { return {"Could not write the backup: " + std::move(text)}; }

    archive* archive_;
    ArchiveOutput& output_;
};

// lstat, so a link's own time is used. When there is nothing at `path` (a fresh workspace has no
// state file), the current time is used.
std::int64_t modification_time(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtim.tv_sec) : core::unix_seconds_now();
}

}  // namespace

std::expected<BackupSummary, TransferFailure> back_up_workspace(const core::AppFolders& folders,
                                                                const fs::path& archive_path,
                                                                const TransferProgress& progress, std::stop_token stop) {
    const auto data_dir = folders.app_data_dir();
    if (!data_dir) return std::unexpected(failure("Could not resolve app data directory: " + data_dir.error()));

    // The state as it is on disk, checked to load; a fresh workspace has none and backs up the empty one.
    const fs::path state_path = *data_dir / state_file_name;
    std::string state_text;
    struct stat state_info{};
    // Whether a state file exists decides the source. If it is missing, the rendered empty state
    // is backed up and summed like any other text.
    if (::stat(state_path.c_str(), &state_info) == 0) {
        auto read = core::read_whole_file(state_path);
        if (!read) return std::unexpected(failure("Could not read app state: " + read.error().message()));
        state_text = std::move(*read);
    } else {
        state_text = core::render_app_state({}, core::StateLayout::file);
    }
    // Parsing serves only as a check (and gives the client count below); the text itself is what
    // goes into the archive.
    const auto state = core::parse_app_state(state_text);
    if (!state) return std::unexpected(failure("Could not parse app state: " + state.error()));

    const auto media = list_workspace_media(*data_dir);
    if (!media) return std::unexpected(failure("Could not list client media: " + media.error().message()));

    // The total is the state's size plus the sizes listed when the media was scanned. For example,
    // a 2,000-byte state and two 1,000,000-byte files give 2,002,000.
    std::uint64_t total = state_text.size();
    for (const auto& file : *media) total += file.size;
    ProgressMeter meter(progress, total);

    // Any early return below drops this file without committing it.
    auto file = core::AtomicFile::create(archive_path);
    if (!file) return std::unexpected(write_failure(file.error()));
    ArchiveOutput output{std::move(*file), std::nullopt};

    const ArchiveWriter handle(archive_write_new());
    archive_write_set_format_pax_restricted(handle.get());
    // Unblocked: each piece goes to the file as it comes, without a copy into block buffers.
    archive_write_set_bytes_per_block(handle.get(), 0);
    BackupWriter writer(handle.get(), output);
    // `output` is the client data handed to the write callback; there are no open or close
    // callbacks.
    if (archive_write_open2(handle.get(), &output, nullptr, &ArchiveOutput::write, nullptr, nullptr) != ARCHIVE_OK) {
        return std::unexpected(writer.fault());
    }

    core::BackupManifest manifest;
    manifest.createdAt = core::utc_timestamp(core::unix_seconds_now());
    manifest.dataFolder = core::path_to_text(*data_dir);
    manifest.clientCount = static_cast<std::int64_t>(state->patients.size());

    {
        // The state is already in memory, so it is summed in place rather than in the background.
        Sha256 sum;
        sum.update(state_text);
        if (!writer.begin_entry(state_file_name, state_text.size(), modification_time(state_path)) || !writer.write(state_text)) {
            return std::unexpected(writer.fault());
        }
        manifest.files.push_back({std::string(state_file_name), static_cast<std::int64_t>(state_text.size()), sum.hex_digest()});
        meter.advance(state_text.size());
    }

    std::vector<char> buffer(piece_size);
    // A single background hasher is used for every media file in turn; its digest is taken after
    // each file.
    BackgroundSha256 sum;
    for (const WorkspaceMediaFile& media_file : *media) {
        // Cancellation is checked between files here, and after each piece inside read_in_pieces.
        if (stop.stop_requested()) return std::unexpected(cancelled_transfer());
        const std::string name = core::backup_media_path(media_file.client, media_file.name);
        if (!writer.begin_entry(name, media_file.size, modification_time(media_file.path))) return std::unexpected(writer.fault());
        bool written = true;
        std::uint64_t sent = 0;
        const auto read = read_in_pieces(media_file.path, buffer, [&](std::string_view piece) {
            // The header promised the size listed; a file that grew since is cut there.
            piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), media_file.size - sent)));
            sum.add(piece);
            written = writer.write(piece);
            sum.wait();  // before the buffer takes the next piece
            sent += piece.size();
            meter.advance(piece.size());
            // Stops the read once the listed size is reached, so bytes added after the scan are
            // never read.
            return written && sent < media_file.size && !stop.stop_requested();
        });
        // A write fault is reported first, then a cancel, then a read error. A file that shrank
        // shows up at the end: with 100 bytes listed and 80 read, sent is 80.
        if (!written) return std::unexpected(writer.fault());
        if (stop.stop_requested()) return std::unexpected(cancelled_transfer());
        if (!read) return std::unexpected(failure("Could not read " + name + ": " + read.error().message()));
        if (sent != media_file.size) return std::unexpected(failure(name + " changed while it was being backed up"));
        // The manifest records the bytes actually sent, which equal the listed size at this point.
        manifest.files.push_back({name, static_cast<std::int64_t>(sent), sum.hex_digest()});
    }

    const std::string manifest_text = core::render_backup_manifest(manifest);
    // The manifest goes last so it can hold every sum. Closing the archive writes its end before
    // the commit.
    if (!writer.begin_entry(core::backup_manifest_name, manifest_text.size(), core::unix_seconds_now()) ||
        !writer.write(manifest_text) || !writer.close()) {
        return std::unexpected(writer.fault());
    }
    if (const auto committed = output.file.commit(); !committed) return std::unexpected(write_failure(committed.error()));
    // `bytes` is the planned total of listed sizes, which matches what was written whenever the
    // backup succeeds.
    return BackupSummary{manifest.clientCount, media->size(), total};
}

}  // namespace parlivo::transfer
