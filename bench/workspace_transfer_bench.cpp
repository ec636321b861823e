// Backup and restore of a workspace of 30 clients with 10 one-minute combined videos each, beside
// the tar tool archiving and unpacking the same folder in the same run. Both sides end with their
// result on the disk (our backup flushes its archive before the rename, our restore flushes the
// file system before the switch; tar's archive and unpacked folder are flushed the same way), and
// the disk is flushed untimed before every run, so that no run pays for the one before.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench_support.hpp"
#include "core/app_state_file.hpp"
#include "core/transfer/workspace_backup.hpp"
#include "core/transfer/workspace_restore.hpp"
#include "support/ffmpeg_tool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace parlivo;

constexpr int clients = 30;
constexpr int videos_per_client = 10;
constexpr int runs = 3;

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// A combined video as the native composer writes one: a minute of 1280 × 720 VP8 at its 2.5 Mbit/s
// target with Opus sound, and its PNG poster.
void make_media(const fs::path& folder) {
    check(tooling::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                           "-t", "60", "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "16", "-b:v", "2500000", "-c:a", "libopus",
                           "-b:a", "128k", (folder / "minute.webm").string()}),
          "ffmpeg could not make the one-minute video");
    check(tooling::ffmpeg({"-i", (folder / "minute.webm").string(), "-frames:v", "1", (folder / "poster.png").string()}),
          "ffmpeg could not make the poster");
}

// The workspace: every video and poster its own file, each with a few bytes of its own at the end.
std::uint64_t make_workspace(const core::AppFolders& folders, const fs::path& media) {
    const std::string video = tooling::read_bytes(media / "minute.webm");
    const std::string poster = tooling::read_bytes(media / "poster.png");
    core::DesktopAppState state;
    std::uint64_t bytes = 0;
    for (int c = 0; c < clients; ++c) {
        char id[40];
        std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", c);
        state.patients.push_back({id, "Client " + std::to_string(c), std::nullopt, "", "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z"});
        const fs::path folder = *folders.app_data_dir() / "patients" / id;
        fs::create_directories(folder);
        for (int level = 1; level <= videos_per_client; ++level) {
            const std::string stem = "level-" + std::to_string(level) + "-composite";
            const std::string tag = std::string(id) + ":" + std::to_string(level);
            core::DesktopPatientProgress record;
            record.patientId = id;
            record.levelId = level;
            record.completed = true;
            record.compositePath = (folder / (stem + "-1760000000.webm")).string();
            record.compositePosterPath = (folder / (stem + "-poster-1760000000.png")).string();
            std::ofstream(*record.compositePath, std::ios::binary) << video << tag;
            std::ofstream(*record.compositePosterPath, std::ios::binary) << poster << tag;
            bytes += video.size() + poster.size() + 2 * tag.size();
            state.progress.push_back(std::move(record));
        }
    }
    core::AppStateGuard fresh_run;
    check(core::save_app_state(folders, fresh_run, state).has_value(), "the state could not be saved");
    return bytes;
}

void flush_disk() { ::sync(); }

// The ratio of the fastest runs, which the machine's other work disturbed least.
std::string ratio(const bench::RunTimes& ours, const bench::RunTimes& reference) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f× its throughput", reference.fastest / ours.fastest);
    return text;
}

}  // namespace

int main() {
    // The workspace and everything made from it lie on the disk that holds the data folder.
    bench::ScratchFolders source(fs::temp_directory_path());
    const fs::path scratch = source.data().parent_path();
    make_media(scratch);
    const std::uint64_t bytes = make_workspace(source, scratch);
    const fs::path data = source.data();
    const fs::path our_archive = scratch / "backup.tar";
    const fs::path tar_archive = scratch / "tar-backup.tar";
    const fs::path tar_folder = scratch / "tar-unpacked";

    std::optional<bench::ScratchFolders> target;
    const auto backup_times = bench::time_runs(runs, [&] { fs::remove(our_archive); flush_disk(); }, [&] {
        const auto backup = transfer::back_up_workspace(source, our_archive, {}, {});
        check(backup.has_value(), backup ? "" : backup.error().message);
    });
    const auto tar_backup_times = bench::time_runs(runs, [&] { fs::remove(tar_archive); flush_disk(); }, [&] {
        check(tooling::run_program({"tar", "-cf", tar_archive.string(), "-C", data.string(), "desktop-state.json", "patients"}).succeeded &&
                  tooling::run_program({"sync", tar_archive.string()}).succeeded,
              "tar could not archive the workspace");
    });
    const auto restore_times = bench::time_runs(runs, [&] { target.reset(); target.emplace(scratch); flush_disk(); }, [&] {
        const auto restored = transfer::restore_workspace(*target, our_archive, transfer::RestoreMode::replace, {}, {});
        check(restored.has_value(), restored ? "" : restored.error().message);
    });
    target.reset();
    const auto tar_restore_times = bench::time_runs(runs, [&] { fs::remove_all(tar_folder); fs::create_directories(tar_folder); flush_disk(); }, [&] {
        check(tooling::run_program({"tar", "-xf", tar_archive.string(), "-C", tar_folder.string()}).succeeded &&
                  tooling::run_program({"sync", "-f", tar_folder.string()}).succeeded,
              "tar could not unpack the workspace");
    });

    const double gigabytes = static_cast<double>(bytes) / 1e9;
    char size[96];
    std::snprintf(size, sizeof size, "%d clients × %d one-minute videos, %.1f GB", clients, videos_per_client, gigabytes);
    const auto throughput_of = [&](const bench::RunTimes& times) { return bench::throughput(static_cast<double>(bytes), times); };
    bench::print_row(std::string("backup of ") + size + ", with SHA-256 sums, to a file on the disk", throughput_of(backup_times), "—");
    bench::print_row("tar -cf of the same folder, then sync of the archive", throughput_of(tar_backup_times), "—");
    bench::print_row("backup against tar", ratio(backup_times, tar_backup_times), "≥ 0.8×");
    bench::print_row(std::string("restore of that backup into an empty data folder, sums checked"),
                     throughput_of(restore_times), "—");
    bench::print_row("tar -xf of the same archive, then sync of the file system", throughput_of(tar_restore_times), "—");
    bench::print_row("restore against tar", ratio(restore_times, tar_restore_times), "≥ 0.8×");
}
