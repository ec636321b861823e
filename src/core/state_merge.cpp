#include "core/state_merge.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace parlivo::core {
namespace {

using LevelKey = std::pair<std::string, std::int64_t>;

LevelKey level_of(const DesktopPatientProgress& record) { return {record.patientId, record.levelId}; }

// The first record of each client and level: the one the page reads.
std::map<LevelKey, const DesktopPatientProgress*> first_records(const std::vector<DesktopPatientProgress>& progress) {
    std::map<LevelKey, const DesktopPatientProgress*> first;
    for (const auto& record : progress) first.emplace(level_of(record), &record);
    return first;
}

// Timestamps of the page's one form compare as text; a missing one is older than any.
bool is_later(const std::optional<std::string>& candidate, const std::optional<std::string>& current) {
    return candidate.has_value() && (!current.has_value() || *candidate > *current);
}

void for_each_media_path(DesktopAppState& state, const std::function<void(std::string&)>& visit) {
    for (auto& record : state.progress) {
        for (auto* path : {&record.recordingPath, &record.compositePath, &record.compositePosterPath}) {
            if (path->has_value()) visit(**path);
        }
    }
}

}  // namespace

DesktopAppState merge_states(const DesktopAppState& local, const DesktopAppState& incoming) {
    DesktopAppState merged;
    merged.activePatientId = local.activePatientId;
    merged.settings = local.settings;

    // Clients: this computer's, each replaced by a later version from the backup, then the
    // backup's own; ordered newest first as the page keeps them, the order kept on ties.
    std::unordered_map<std::string, const DesktopPatient*> incoming_by_id;
    for (const auto& patient : incoming.patients) incoming_by_id.emplace(patient.id, &patient);
    std::unordered_set<std::string> local_ids;
    for (const auto& patient : local.patients) {
        local_ids.insert(patient.id);
        const auto other = incoming_by_id.find(patient.id);
        const bool backup_is_later = other != incoming_by_id.end() && other->second->updatedAt > patient.updatedAt;
        merged.patients.push_back(backup_is_later ? *other->second : patient);
    }
    for (const auto& patient : incoming.patients) {
        if (!local_ids.contains(patient.id)) merged.patients.push_back(patient);
    }
    std::stable_sort(merged.patients.begin(), merged.patients.end(),
                     [](const DesktopPatient& a, const DesktopPatient& b) { return a.createdAt > b.createdAt; });

    // Progress: per client and level, the side whose first record was practised later keeps
    // its records; levels on one side only are kept as they are.
    const auto local_first = first_records(local.progress);
    const auto incoming_first = first_records(incoming.progress);
    const auto backup_wins = [&](const LevelKey& key) {
        const auto ours = local_first.find(key);
        const auto theirs = incoming_first.find(key);
        if (theirs == incoming_first.end()) return false;
        if (ours == local_first.end()) return true;
        return is_later(theirs->second->lastPracticedAt, ours->second->lastPracticedAt);
    };
    for (const auto& record : local.progress) {
        if (!backup_wins(level_of(record))) merged.progress.push_back(record);
    }
    for (const auto& record : incoming.progress) {
        if (backup_wins(level_of(record))) merged.progress.push_back(record);
    }
    return merged;
}

void move_media_paths(DesktopAppState& state, std::string_view from_data_folder, std::string_view to_data_folder) {
    if (from_data_folder == to_data_folder || from_data_folder.empty()) return;
    std::string from(from_data_folder);
    if (!from.ends_with('/')) from += '/';
    std::string to(to_data_folder);
    if (!to.ends_with('/')) to += '/';
    for_each_media_path(state, [&](std::string& path) {
        if (path.starts_with(from)) path = to + path.substr(from.size());
    });
}

void rename_media_path(DesktopAppState& state, std::string_view from, std::string_view to) {
    for_each_media_path(state, [&](std::string& path) {
        if (path == from) path = to;
    });
}

}  // namespace parlivo::core
