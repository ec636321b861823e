/*
 * Exports one client's practised videos, posters and progress report into a new folder under the
 * destination. The client is looked up in the stored app state, the report is built, and each
 * media path it names is resolved and checked against the canonical media root. Accepted files get
 * unique readable names, and those names are written back into the report before it is rendered.
 * All files are written into a hidden partial folder, which is flushed to disk and then renamed to
 * its final name. Until that rename succeeds, any return removes the partial folder.
 */
#include "core/transfer/client_export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/app_state_file.hpp"
#include "core/clock.hpp"
#include "core/patient_media.hpp"
#include "core/transfer/transfer_files.hpp"

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view report_file_name = "report.html";
// One MiB (1,048,576 bytes). The read buffer of this size is allocated once and reused for every
// copied file.
constexpr std::size_t piece_size = std::size_t{1} << 20;

TransferFailure export_failure(std::string cause) { return {"Could not export the client: " + std::move(cause)}; }

// The canonical path of a media file the state names, when it is a regular file inside the media root.
std::optional<fs::path> media_file_inside(const fs::path& canonical_root, const std::optional<std::string>& path) {
    // Absent, empty or NUL-holding paths are refused before the disk is touched, since a POSIX
    // path cannot carry a NUL byte.
    if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    const fs::path canonical = fs::canonical(*path, error);
    // canonical() resolves symlinks, so a link inside the root is judged by where it leads.
    if (error || !fs::is_regular_file(canonical, error)) return std::nullopt;
    // std::mismatch compares path components, not characters: with root /data/media,
    // /data/media2/x.webm is refused because the root's last component differs.
    const auto [root_end, unused] = std::mismatch(canonical_root.begin(), canonical_root.end(), canonical.begin(), canonical.end());
    if (root_end != canonical_root.end()) return std::nullopt;
    return canonical;
}

// One planned copy: the resolved source, its unique name in the export folder, and the size
// counted toward progress.
struct Copy {
    fs::path source;
    std::string name;
    std::uint64_t size = 0;
};

}  // namespace

std::string portable_file_name(std::string_view text) {
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and the listed characters each become '-', so "Ask/Help?" turns into
        // "Ask-Help-".
        const bool refused = byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        name += refused ? '-' : c;
    }
    const auto first = name.find_first_not_of(". ");
    // A text made only of dots and spaces, such as " . ", leaves nothing usable and answers empty.
    if (first == std::string::npos) return {};
    name.erase(0, first);
    // This cannot reach npos, since `first` found a character that is neither a dot nor a space; "
    // .Notes. " ends as "Notes".
    name.erase(name.find_last_not_of(". ") + 1);
    return name;
}

std::expected<fs::path, TransferFailure> export_client(const core::AppFolders& folders, std::string_view patient_id,
                                                       std::span<const core::ScenarioSummary> catalog,
                                                       const fs::path& destination, const TransferProgress& progress,
                                                       std::stop_token stop) {
    const auto state = core::read_app_state(folders);
    if (!state) return std::unexpected(export_failure(state.error()));
    const auto client = std::find_if(state->patients.begin(), state->patients.end(),
                                     [&](const core::DesktopPatient& patient) { return patient.id == patient_id; });
    if (client == state->patients.end()) return std::unexpected(export_failure("the client is not in the client list"));
    const auto media_root = core::patient_media_dir(folders);
    if (!media_root) return std::unexpected(export_failure(media_root.error()));
    std::error_code error;
    const fs::path canonical_root = fs::canonical(*media_root, error);
    if (error) return std::unexpected(export_failure(error.message()));

    // The date is read once, so the folder name and the report carry the same day.
    const core::CalendarDate today = core::local_date(core::unix_seconds_now());
    // The report is built before the files are named so that each practised entry can be given the
    // name its file will have in the folder.
    core::ProgressReport report = core::build_progress_report(*state, *client, catalog, today);

    // Readable names for the files, each used once.
    std::vector<Copy> copies;
    std::uint64_t total = 0;
    // Seeded with the report's name so that no copied file can take it.
    std::vector<std::string> names_taken{std::string(report_file_name)};
    // Answers "" when the path is not a regular file inside the media root, which leaves that
    // report entry without a file. A second file with the same stem and extension is named "stem
    // (2).ext", then "stem (3).ext", and so on.
    const auto add_copy = [&](const std::optional<std::string>& path, const std::string& stem) -> std::string {
        const auto source = media_file_inside(canonical_root, path);
        if (!source) return {};
        std::string name = stem + source->extension().native();
        for (int number = 2; std::find(names_taken.begin(), names_taken.end(), name) != names_taken.end(); ++number) {
            name = stem + " (" + std::to_string(number) + ")" + source->extension().native();
        }
        names_taken.push_back(name);
        const auto size = fs::file_size(*source, error);
        copies.push_back({*source, name, error ? 0 : size});
        // A size that cannot be read counts as 0; this only lowers the progress total.
        total += error ? 0 : size;
        return name;
    };
    for (core::PractisedScenario& entry : report.practised) {
        // The video and the poster share a stem and usually differ only by extension.
        std::string stem = portable_file_name("Video " + std::to_string(entry.scenario.id) + " - " + entry.scenario.title);
        entry.videoFile = add_copy(entry.videoPath, stem);
        entry.posterFile = add_copy(entry.posterPath, stem);
    }
    const std::string report_text = core::render_progress_report(report);
    total += report_text.size();
    ProgressMeter meter(progress, total);

    std::string folder_name = portable_file_name(client->name);
    // A client name with nothing usable left gives a folder "Client - <date>".
    folder_name = (folder_name.empty() ? std::string("Client") : folder_name) + " - " + core::iso_date(today);
    // The partial folder sits inside the destination, so the final rename never leaves that
    // folder.
    const auto partial = hidden_partial_sibling(destination / folder_name);
    if (!partial) return std::unexpected(export_failure(partial.error().message()));
    if (auto made = create_private_folder(*partial); !made) return std::unexpected(export_failure(describe_write_failure(made.error())));
    // The destructor removes the partial tree on every return until it is disarmed. It holds a
    // reference to *partial, which outlives it.
    struct PartialRemover {
        const fs::path& folder;
        bool armed = true;
        ~PartialRemover() {
            if (armed) remove_tree(folder);
        }
    } remover{*partial};

    std::vector<char> buffer(piece_size);
    // Creates the file exclusively, lets `fill` write it, then closes it; an error from `fill` is
    // passed on as it is.
    const auto write_file = [&](const fs::path& path, const std::function<std::expected<void, TransferFailure>(NewFile&)>& fill)
        -> std::expected<void, TransferFailure> {
        auto file = NewFile::create(path);
        if (!file) return std::unexpected(export_failure(describe_write_failure(file.error())));
        if (auto filled = fill(*file); !filled) return filled;
        if (auto closed = file->finish(); !closed) return std::unexpected(export_failure(describe_write_failure(closed.error())));
        return {};
    };
    for (const Copy& copy : copies) {
        auto copied = write_file(*partial / copy.name, [&](NewFile& file) -> std::expected<void, TransferFailure> {
            std::optional<std::error_code> write_error;
            const auto read = read_in_pieces(copy.source, buffer, [&](std::string_view piece) {
                if (auto written = file.write(piece); !written) write_error = written.error();
                meter.advance(piece.size());
                // Progress advances even on a failed write. Returning false stops the reading on a
                // write failure or a stop request.
                return !write_error && !stop.stop_requested();
            });
            // The write error is checked first because read_in_pieces answers success when
            // `consume` stopped it.
            if (write_error) return std::unexpected(export_failure(describe_write_failure(*write_error)));
            if (!read) return std::unexpected(export_failure("Could not read " + copy.source.string() + ": " + read.error().message()));
            return {};
        });
        if (!copied) return std::unexpected(copied.error());
        // Stop is checked between files; this return fires the remover, which deletes everything
        // written so far.
        if (stop.stop_requested()) return std::unexpected(cancelled_transfer());
    }
    auto reported = write_file(*partial / report_file_name, [&](NewFile& file) -> std::expected<void, TransferFailure> {
        if (auto written = file.write(report_text); !written) return std::unexpected(export_failure(describe_write_failure(written.error())));
        return {};
    });
    if (!reported) return std::unexpected(reported.error());
    meter.advance(report_text.size());

    // Everything is on the disk before the folder shows under its name; a second export on the
    // same day gets a numbered name.
    sync_file_system(*partial);
    // Attempt 1 uses the plain name and later attempts use "name (2)" and upward. Any error other
    // than file_exists, or attempt 100, fails, and the partial folder is removed.
    for (int number = 1;; ++number) {
        const fs::path target = destination / (number == 1 ? folder_name : folder_name + " (" + std::to_string(number) + ")");
        const auto placed = core::rename_without_replacing(*partial, target);
        if (placed) {
            remover.armed = false;
            // Flushes the destination folder so that its new entry is on disk.
            sync_folder(destination);
            return target;
        }
        if (placed.error() != std::errc::file_exists || number == 100) {
            return std::unexpected(export_failure(describe_write_failure(placed.error())));
        }
    }
}

}  // namespace parlivo::transfer
