#pragma once

#include <map>
#include <string>
#include <string_view>

#include "command_harness.hpp"
#include "core/app_state_file.hpp"
#include "core/desktop_state.hpp"

namespace parlivo::test {

// A client record with the given times; name and notes follow the id.
inline core::DesktopPatient client(std::string id, std::string created_at = "2026-01-01T00:00:00.000Z",
                                   std::string updated_at = "2026-01-01T00:00:00.000Z") {
    core::DesktopPatient patient;
    patient.name = "Client " + id;
    patient.notes = "Notes of " + id;
    patient.id = std::move(id);
    patient.createdAt = std::move(created_at);
    patient.updatedAt = std::move(updated_at);
    return patient;
}

// Writes a media file into the client's folder of the workspace and answers its path as the app
// stores it.
inline std::string add_media(const TemporaryAppFolders& folders, std::string_view client_id, std::string_view name,
                             std::string_view bytes) {
    const fs::path path = folders.patients() / client_id / name;
    write_file(path, bytes);
    return path.string();
}

// A level saved with a combined video and its poster.
inline core::DesktopPatientProgress saved_level(std::string client_id, std::int64_t level, std::string video,
                                                std::string poster, std::string practised_at = "2026-02-01T10:00:00.000Z") {
    core::DesktopPatientProgress record;
    record.patientId = std::move(client_id);
    record.levelId = level;
    record.completed = true;
    record.lastPracticedAt = std::move(practised_at);
    record.compositePath = std::move(video);
    record.compositeMimeType = "video/webm;codecs=vp8,opus";
    record.compositePosterPath = std::move(poster);
    return record;
}

inline void store(const TemporaryAppFolders& folders, const core::DesktopAppState& state) {
    core::AppStateGuard fresh_run;
    ASSERT_TRUE(core::save_app_state(folders, fresh_run, state));
}

// Every file of a data folder by its path inside it, with its bytes, links and folders left out:
// what a workspace is on disk.
inline std::map<std::string, std::string> files_of(const fs::path& data_dir) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(data_dir, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file() && !entry->is_symlink()) {
            files.emplace(fs::relative(entry->path(), data_dir).string(), read_file(entry->path()));
        }
    }
    return files;
}

}  // namespace parlivo::test
