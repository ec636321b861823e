#include "core/transfer/restore_transaction.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <span>

#include "core/file_io.hpp"
#include "core/transfer/transfer_files.hpp"

namespace parlivo::transfer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view state_file_name = "desktop-state.json";
constexpr std::string_view journal_name = "journal";

// The journal: one record per change, a letter and a path, each ended by a NUL byte, which no
// path holds.
enum class Record : char {
    placed = 'P',          // a target a staged file moves to
    made_folder = 'D',     // a folder made for the targets
    obsolete_file = 'O',   // an old file to remove after the switch
    obsolete_folder = 'R'  // an old folder to remove, when empty, after them
};

struct Journal {
    std::vector<fs::path> placed;
    std::vector<fs::path> made_folders;
    std::vector<fs::path> obsolete_files;
    std::vector<fs::path> obsolete_folders;
};

std::string render_journal(const RestorePlan& plan) {
    std::string out;
    const auto add = [&](Record record, const fs::path& path) {
        out += static_cast<char>(record);
        out += path.native();
        out += '\0';
    };
    for (const auto& placement : plan.placements) add(Record::placed, placement.target);
    for (const auto& folder : plan.new_folders) add(Record::made_folder, folder);
    for (const auto& file : plan.obsolete_files) add(Record::obsolete_file, file);
    for (const auto& folder : plan.obsolete_folders) add(Record::obsolete_folder, folder);
    return out;
}

Journal parse_journal(std::string_view text) {
    Journal journal;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) break;  // a record cut short was never acted on
        const std::string_view record = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (record.size() < 2) continue;
        fs::path path(std::string(record.substr(1)));
        switch (static_cast<Record>(record.front())) {
        case Record::placed: journal.placed.push_back(std::move(path)); break;
        case Record::made_folder: journal.made_folders.push_back(std::move(path)); break;
        case Record::obsolete_file: journal.obsolete_files.push_back(std::move(path)); break;
        case Record::obsolete_folder: journal.obsolete_folders.push_back(std::move(path)); break;
        }
    }
    return journal;
}

// Takes the new files out again and the folders made for them, newest first.
void roll_back(std::span<const fs::path> placed, std::span<const fs::path> made_folders) {
    for (const auto& target : placed) ::unlink(target.c_str());
    for (auto folder = made_folders.rbegin(); folder != made_folders.rend(); ++folder) ::rmdir(folder->c_str());
}

// Removes what the old workspace leaves behind once the new state is in place.
void finish_switch(std::span<const fs::path> obsolete_files, std::span<const fs::path> obsolete_folders) {
    std::set<fs::path> touched;
    for (const auto& file : obsolete_files) {
        ::unlink(file.c_str());
        touched.insert(file.parent_path());
    }
    for (const auto& folder : obsolete_folders) {
        ::rmdir(folder.c_str());  // only when empty
        touched.insert(folder.parent_path());
    }
    for (const auto& folder : touched) sync_folder(folder);
}

// Called once nothing is left to do: the journal goes first, so that a crash while the rest is
// removed leaves a staging folder that needs no more than removing.
void remove_staging(const fs::path& staging) {
    ::unlink((staging / journal_name).c_str());
    sync_folder(staging);
    remove_tree(staging);
}

}  // namespace

std::expected<fs::path, std::error_code> create_restore_staging(const fs::path& data_dir) {
    const auto tag = core::random_hex(6);
    if (!tag) return std::unexpected(tag.error());
    fs::path staging = data_dir / (std::string(restore_staging_prefix) + *tag);
    if (auto made = create_private_folder(staging); !made) return std::unexpected(made.error());
    return staging;
}

fs::path staged_state_path(const fs::path& staging) { return staging / state_file_name; }

std::expected<void, std::error_code> apply_restore(const fs::path& data_dir, const fs::path& staging, const RestorePlan& plan) {
    // The journal may only ever name files this restore puts in place.
    for (const auto& placement : plan.placements) {
        if (is_present(placement.target)) {
            remove_staging(staging);
            return std::unexpected(std::make_error_code(std::errc::file_exists));
        }
    }
    if (auto written = core::write_file_atomically(staging / journal_name, render_journal(plan)); !written) {
        remove_staging(staging);
        return std::unexpected(written.error());
    }

    std::vector<fs::path> made_folders;
    std::vector<fs::path> placed;
    const auto undo = [&](std::error_code error) -> std::expected<void, std::error_code> {
        roll_back(placed, made_folders);
        remove_staging(staging);
        return std::unexpected(error);
    };
    for (const auto& folder : plan.new_folders) {
        if (auto made = create_private_folder(folder); !made) return undo(made.error());
        made_folders.push_back(folder);
    }
    for (const auto& placement : plan.placements) {
        if (auto moved = core::rename_without_replacing(placement.staged, placement.target); !moved) return undo(moved.error());
        placed.push_back(placement.target);
    }
    // Every new file and folder entry is on disk before the state names them.
    sync_file_system(data_dir);

    if (::rename(staged_state_path(staging).c_str(), (data_dir / state_file_name).c_str()) != 0) {
        return undo(core::last_system_error());
    }
    sync_folder(data_dir);

    finish_switch(plan.obsolete_files, plan.obsolete_folders);
    remove_staging(staging);
    return {};
}

void recover_interrupted_restores(const fs::path& data_dir) {
    std::vector<fs::path> stagings;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data_dir, error)) {
        struct stat info{};
        if (entry.path().filename().native().starts_with(restore_staging_prefix) && ::lstat(entry.path().c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            stagings.push_back(entry.path());
        }
    }
    for (const auto& staging : stagings) {
        const auto journal_text = core::read_whole_file(staging / journal_name);
        if (journal_text) {
            const Journal journal = parse_journal(*journal_text);
            // The staged state still waiting means the switch never happened.
            if (is_present(staged_state_path(staging))) {
                roll_back(journal.placed, journal.made_folders);
            } else {
                finish_switch(journal.obsolete_files, journal.obsolete_folders);
            }
        }
        remove_staging(staging);
    }
}

}  // namespace parlivo::transfer
