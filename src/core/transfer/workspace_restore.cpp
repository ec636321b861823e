/*
 * Restores a workspace backup. First, every archive entry is copied into a fresh staging folder,
 * with the state and manifest kept in memory and every entry summed. The archive is then checked
 * against its manifest. Next a RestorePlan is built: new client folders, media placements that
 * skip identical files and rename clashing ones, and, when replacing, obsolete files and folders.
 * The new state is written into staging, and apply_restore then takes over the staging folder.
 * Until that hand-over, every way out removes staging. read_backup_overview reads only the
 * manifest, with no checksum check.
 */
#include "core/transfer/workspace_restore.hpp"

#include <sys/stat.h>

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/app_state_file.hpp"
#include "core/backup_entry.hpp"
#include "core/backup_manifest.hpp"
#include "core/state_codec.hpp"
#include "core/state_merge.hpp"
#include "core/utf8.hpp"
#include "core/transfer/backup_archive.hpp"
#include "core/transfer/background_sha256.hpp"
#include "core/transfer/restore_transaction.hpp"
#include "core/transfer/sha256.hpp"
#include "core/transfer/transfer_files.hpp"
#include "core/transfer/workspace_media.hpp"

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

// Must match the entry name that a backup writes for the state.
constexpr std::string_view state_entry_name = "desktop-state.json";
// The state and the manifest are text that a backup of any real workspace keeps far below this.
constexpr std::uint64_t max_text_entry_bytes = std::uint64_t{256} << 20;
// 1 MiB, the piece size used to hash a file already in the data folder.
constexpr std::size_t piece_size = std::size_t{1} << 20;

TransferFailure not_a_backup(std::string cause) { return {"This file is not a Parlivo Desktop backup: " + std::move(cause)}; }
TransferFailure restore_failure(std::string cause) { return {"Could not restore the backup: " + std::move(cause)}; }

// One media entry as written to staging. Its size and sum come from the bytes actually read from
// the archive and are later checked against the manifest.
struct StagedMedia {
    std::string path;  // "patients/<id>/<name>"
    std::string client;
    std::string name;
    fs::path staged;
    std::uint64_t size = 0;
    std::string sha256;
};

struct StagedBackup {
    core::BackupManifest manifest;
    std::string state_text;
    core::DesktopAppState state;
    std::vector<StagedMedia> media;
};

// Reads every entry: the state and the manifest into memory, each media file into the staging
// folder, every one of them summed on the way.
std::expected<StagedBackup, TransferFailure> stage_backup(BackupArchiveReader& reader, const fs::path& staging,
                                                          const TransferProgress& progress, std::stop_token stop) {
    // Progress counts archive bytes read, not the bytes of the entries.
    ProgressMeter meter(progress, reader.archive_size());
    StagedBackup staged;
    // These are optional because the entries may come in any order and either may be absent;
    // state_sum records whether a state entry was seen.
    std::optional<std::string> manifest_text;
    std::optional<std::string> state_sum;
    std::set<std::string> names_seen;
    // Each staging client folder is created once, at its first media entry.
    std::set<std::string> client_folders_made;
    BackgroundSha256 media_sum;

    for (;;) {
        if (stop.stop_requested()) return std::unexpected(cancelled_transfer());
        auto next = reader.next();
        if (!next) return std::unexpected(next.error());
        if (!*next) break;
        const NamedBackupEntry& current = **next;
        const core::BackupEntry& entry = current.entry;
        // Folder entries carry no data and are not in the manifest.
        if (entry.role == core::BackupEntry::Role::folder) continue;
        // A name seen twice is refused outright, so no later entry can overwrite an earlier one.
        if (!names_seen.insert(current.name).second) return std::unexpected(damaged_backup(current.name + " appears twice"));

        if (entry.role == core::BackupEntry::Role::manifest) {
            auto text = reader.read_whole(max_text_entry_bytes);
            if (!text) return std::unexpected(text.error());
            manifest_text = std::move(*text);
        } else if (entry.role == core::BackupEntry::Role::state) {
            auto text = reader.read_whole(max_text_entry_bytes);
            if (!text) return std::unexpected(text.error());
            Sha256 sum;
            sum.update(*text);
            state_sum = sum.hex_digest();
            staged.state_text = std::move(*text);
        } else {
            const fs::path client_folder = staging / "patients" / entry.client;
            if (client_folders_made.insert(entry.client).second) {
                std::error_code error;
                // The first client also creates staging/patients.
                fs::create_directories(client_folder, error);
                if (error) return std::unexpected(restore_failure(describe_write_failure(error)));
            }
            StagedMedia media{current.name, entry.client, entry.file, client_folder / entry.file, 0, {}};
            // NewFile refuses an existing path.
            auto file = NewFile::create(media.staged);
            if (!file) return std::unexpected(restore_failure(describe_write_failure(file.error())));
            std::optional<std::error_code> write_error;
            const auto read = reader.read_data([&](std::string_view piece) {
                media_sum.add(piece);
                // After a write error, summing and progress go on for this piece, and then the
                // read stops.
                if (auto written = file->write(piece); !written) write_error = written.error();
                media_sum.wait();  // the archive's buffer is refilled by the next read
                meter.set_done(reader.bytes_read());
                return !write_error && !stop.stop_requested();
            });
            if (!read) return std::unexpected(read.error());
            // close is attempted only after good writes, so the first error is the one reported.
            if (!write_error) {
                if (auto closed = file->finish(); !closed) write_error = closed.error();
            }
            if (write_error) return std::unexpected(restore_failure(describe_write_failure(*write_error)));
            // After a cancel the partial file stays in staging, which the caller's remover
            // deletes.
            if (stop.stop_requested()) return std::unexpected(cancelled_transfer());
            // The size is the count of bytes read, not the header's size.
            media.size = *read;
            media.sha256 = media_sum.hex_digest();
            staged.media.push_back(std::move(media));
        }
        // Progress is also reported for entries whose data is read without the callback.
        meter.set_done(reader.bytes_read());
    }
    // The archive's end padding is never read as data: the reading is done here.
    meter.set_done(reader.archive_size());

    if (!manifest_text) return std::unexpected(not_a_backup("it has no manifest"));
    auto manifest = core::parse_backup_manifest(*manifest_text);
    if (!manifest) return std::unexpected(not_a_backup("its manifest cannot be read: " + manifest.error()));
    staged.manifest = std::move(*manifest);

    // The archive and its manifest must name the same files with the same sums.
    std::unordered_map<std::string, const core::BackupFile*> listed;
    for (const auto& file : staged.manifest.files) listed.emplace(file.path, &file);
    // Each match is erased, so whatever remains afterwards is listed in the manifest but absent
    // from the archive.
    const auto check = [&](const std::string& path, std::uint64_t size, const std::string& sum) -> std::optional<TransferFailure> {
        const auto found = listed.find(path);
        if (found == listed.end()) return damaged_backup(path + " is not in its manifest");
        if (static_cast<std::uint64_t>(found->second->size) != size || found->second->sha256 != sum) {
            return damaged_backup(path + " does not match its checksum");
        }
        listed.erase(found);
        return std::nullopt;
    };
    // A backup with no state is damaged even when its manifest does not list one.
    if (!state_sum) return std::unexpected(damaged_backup(std::string(state_entry_name) + " is missing"));
    if (auto fault = check(std::string(state_entry_name), staged.state_text.size(), *state_sum)) return std::unexpected(*fault);
    for (const auto& media : staged.media) {
        if (auto fault = check(media.path, media.size, media.sha256)) return std::unexpected(*fault);
    }
    if (!listed.empty()) {
        // Reported in the manifest's order, so that the message is the same every time.
        for (const auto& file : staged.manifest.files) {
            if (listed.contains(file.path)) return std::unexpected(damaged_backup(file.path + " is missing"));
        }
    }

    // The state is parsed only after its checksum matches, so corrupt text is reported as a
    // mismatch first.
    auto state = core::parse_app_state(staged.state_text);
    if (!state) return std::unexpected(damaged_backup("its client list cannot be read: " + state.error()));
    staged.state = std::move(*state);
    return staged;
}

// The cheap checks come before hashing: a link, a non-regular file or a wrong size means false
// without reading anything.
bool holds_same_bytes(const fs::path& path, std::uint64_t size, const std::string& sha256) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != size) {
        return false;
    }
    std::vector<char> buffer(piece_size);
    Sha256 sum;
    const auto read = read_in_pieces(path, buffer, [&](std::string_view piece) {
        sum.update(piece);
        return true;
    });
    // A file that changed length while being read fails on the count.
    return read && *read == size && sum.hex_digest() == sha256;
}

// "level-3-composite-17.webm" → "level-3-composite-17-2.webm": the name for the `number`th file
// that wants the same place.
fs::path numbered(const fs::path& target, int number) {
    // Only the last extension moves: "a.tar.gz" with 2 gives "a.tar-2.gz", and "notes" gives
    // "notes-2".
    return target.parent_path() / (target.stem().native() + "-" + std::to_string(number) + target.extension().native());
}

}  // namespace

// The whole archive is walked, but only the manifest's bytes are read.
std::expected<BackupOverview, TransferFailure> read_backup_overview(const fs::path& archive_path) {
    auto reader = BackupArchiveReader::open(archive_path);
    if (!reader) return std::unexpected(reader.error());
    std::optional<std::string> manifest_text;
    for (;;) {
        auto next = reader->next();
        if (!next) return std::unexpected(next.error());
        if (!*next) break;
        if ((*next)->entry.role == core::BackupEntry::Role::manifest) {
            auto text = reader->read_whole(max_text_entry_bytes);
            if (!text) return std::unexpected(text.error());
            manifest_text = std::move(*text);
        }
    }
    if (!manifest_text) return std::unexpected(not_a_backup("it has no manifest"));
    const auto manifest = core::parse_backup_manifest(*manifest_text);
    if (!manifest) return std::unexpected(not_a_backup("its manifest cannot be read: " + manifest.error()));

    // `bytes` counts every listed file, the state included; `fileCount` leaves the state out.
    BackupOverview overview{manifest->createdAt, manifest->clientCount, 0, 0};
    for (const auto& file : manifest->files) {
        overview.bytes += static_cast<std::uint64_t>(file.size);
        if (file.path != state_entry_name) ++overview.fileCount;
    }
    return overview;
}

std::expected<RestoreSummary, TransferFailure> restore_workspace(const core::AppFolders& folders, const fs::path& archive_path,
                                                                 RestoreMode mode, const TransferProgress& progress,
                                                                 std::stop_token stop) {
    const auto state_path = core::app_state_path(folders);
    if (!state_path) return std::unexpected(restore_failure(state_path.error()));
    const fs::path data_dir = state_path->parent_path();
    // This runs before a new staging folder is made beside earlier ones.
    recover_interrupted_restores(data_dir);

    auto reader = BackupArchiveReader::open(archive_path);
    if (!reader) return std::unexpected(reader.error());
    const auto staging = create_restore_staging(data_dir);
    if (!staging) return std::unexpected(restore_failure(describe_write_failure(staging.error())));
    // Until apply_restore takes the staging folder over, any way out removes it.
    struct StagingRemover {
        const fs::path& staging;
        bool armed = true;
        ~StagingRemover() {
            if (armed) remove_tree(staging);
        }
    } remover{*staging};

    auto staged = stage_backup(*reader, *staging, progress, stop);
    if (!staged) return std::unexpected(staged.error());

    // The backup's state, its media paths moved to this data folder.
    const std::string data_text = core::path_to_text(data_dir);
    // A copy, so staged->state stays as read for the byte-for-byte comparison below.
    core::DesktopAppState incoming = staged->state;
    // References to the backed-up data folder are rewritten to this one.
    core::move_media_paths(incoming, staged->manifest.dataFolder, data_text);

    RestorePlan plan;
    const auto client_folders = list_client_folders(data_dir);
    if (!client_folders) return std::unexpected(restore_failure(client_folders.error().message()));
    const std::set<std::string> existing_clients(client_folders->begin(), client_folders->end());
    std::set<std::string> new_clients;
    std::set<fs::path> kept;     // files already here with the same bytes, which the new state names
    std::set<fs::path> planned;  // targets of this restore
    for (const StagedMedia& media : staged->media) {
        const fs::path folder = data_dir / "patients" / media.client;
        // Only a client with no folder here, and only the first time it is seen, adds a folder to
        // create.
        if (!existing_clients.contains(media.client) && new_clients.insert(media.client).second) {
            plan.new_folders.push_back(folder);
        }
        fs::path target = folder / media.name;
        // An identical file already in place is kept and gets no placement.
        if (is_present(target) && holds_same_bytes(target, media.size, media.sha256)) {
            kept.insert(target);
            continue;
        }
        // A different file already in place is never overwritten. For example, if x.webm and
        // x-2.webm exist, the new file goes to x-3.webm. A name taken earlier in this plan is
        // skipped too, and the state is pointed at the new name.
        if (is_present(target)) {
            fs::path free_name;
            for (int number = 2; free_name.empty(); ++number) {
                const fs::path candidate = numbered(target, number);
                if (!is_present(candidate) && !planned.contains(candidate)) free_name = candidate;
            }
            core::rename_media_path(incoming, core::path_to_text(target), core::path_to_text(free_name));
            target = free_name;
        }
        planned.insert(target);
        plan.placements.push_back({media.staged, target});
    }
    // The media root itself must be there for the new client folders.
    if (!plan.new_folders.empty() && !is_present(data_dir / "patients")) plan.new_folders.insert(plan.new_folders.begin(), data_dir / "patients");

    core::DesktopAppState next_state;
    // Replace: every media file here that is not kept identical is marked obsolete, even when the
    // new one went to a numbered name beside it.
    if (mode == RestoreMode::replace) {
        next_state = std::move(incoming);
        const auto media = list_workspace_media(data_dir);
        if (!media) return std::unexpected(restore_failure(media.error().message()));
        for (const auto& file : *media) {
            if (!kept.contains(file.path)) plan.obsolete_files.push_back(file.path);
        }
        // A client folder stays if the backup has media for it or the new state names that patient
        // id; every other folder is obsolete.
        std::set<std::string> clients_after;
        for (const auto& media_file : staged->media) clients_after.insert(media_file.client);
        for (const auto& patient : next_state.patients) clients_after.insert(patient.id);
        for (const auto& client : *client_folders) {
            if (!clients_after.contains(client)) plan.obsolete_folders.push_back(data_dir / "patients" / client);
        }
    } else {
        // Merge: nothing is removed; the local state and the backup's are combined.
        auto local = core::read_app_state(folders);
        if (!local) return std::unexpected(restore_failure(local.error()));
        next_state = core::merge_states(*local, incoming);
    }

    {
        // A backup restored as it is keeps its state file byte for byte.
        const std::string state_text = next_state == staged->state ? staged->state_text
                                                                   : core::render_app_state(next_state, core::StateLayout::file);
        // Written into staging for apply_restore to move into place; NewFile fails if the file is
        // already there.
        auto file = NewFile::create(staged_state_path(*staging));
        if (!file) return std::unexpected(restore_failure(describe_write_failure(file.error())));
        auto written = file->write(state_text);
        // finish runs only after a good write, so the first error is the one kept.
        if (written) written = file->finish();
        if (!written) return std::unexpected(restore_failure(describe_write_failure(written.error())));
    }
    // This is the last point where a cancel takes effect; after it the restore runs to the end.
    if (stop.stop_requested()) return std::unexpected(cancelled_transfer());

    // Disarmed before the call, so a failing apply_restore does not remove staging while it owns
    // it.
    remover.armed = false;
    if (auto applied = apply_restore(data_dir, *staging, plan); !applied) {
        return std::unexpected(restore_failure(describe_write_failure(applied.error())));
    }
    // The file count is of placed files; identical files kept in place are not counted.
    return RestoreSummary{static_cast<std::int64_t>(next_state.patients.size()), plan.placements.size()};
}

}  // namespace parlivo::transfer
