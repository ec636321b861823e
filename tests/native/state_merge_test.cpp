/*
 * Tests merge_states, which combines this computer's app state with an incoming one, and
 * move_media_paths, which rewrites stored media paths from one data folder to another. Helpers
 * build clients and completed records, then flatten a state to names or "patient:level:video"
 * strings so that a whole result compares in one expectation.
 */
#include "core/state_merge.hpp"

#include <gtest/gtest.h>

namespace {

using parlivo::core::DesktopAppState;
using parlivo::core::DesktopPatient;
using parlivo::core::DesktopPatientProgress;
using parlivo::core::merge_states;

// After the name come an empty optional, an empty string, then the creation and update stamps the
// merge compares.
DesktopPatient patient(std::string id, std::string name, std::string created, std::string updated) {
    return {std::move(id), std::move(name), std::nullopt, "", std::move(created), std::move(updated)};
}

DesktopPatientProgress record(std::string id, std::int64_t level, std::optional<std::string> practised, std::string video) {
    DesktopPatientProgress progress;
    progress.patientId = std::move(id);
    progress.levelId = level;
    progress.completed = true;
    progress.lastPracticedAt = std::move(practised);
    progress.compositePath = std::move(video);
    return progress;
}

std::vector<std::string> names(const DesktopAppState& state) {
    std::vector<std::string> out;
    for (const auto& p : state.patients) out.push_back(p.name);
    return out;
}

std::vector<std::string> videos(const DesktopAppState& state) {
    std::vector<std::string> out;
    // Dereferences compositePath, so each record passed in needs a video path; record always sets
    // one.
    for (const auto& r : state.progress) out.push_back(r.patientId + ":" + std::to_string(r.levelId) + ":" + *r.compositePath);
    return out;
}

TEST(MergeStates, ClientsAreMatchedByIdAndKeepTheirLaterEditNewestFirst) {
    DesktopAppState local;
    local.patients = {patient("b", "Ben here", "2026-03-01", "2026-03-05"), patient("a", "Ana here", "2026-01-01", "2026-02-01"),
                      patient("s", "Sam", "2025-06-01", "2025-06-01")};
    local.activePatientId = "s";
    local.settings.shareAnonymousUsageData = false;
    DesktopAppState incoming;
    incoming.patients = {patient("c", "Cy", "2026-02-01", "2026-02-01"), patient("b", "Ben there", "2026-03-01", "2026-03-05"),
                         patient("a", "Ana there", "2026-01-01", "2026-02-02"), patient("s2", "Sam", "2024-01-01", "2024-01-01")};
    incoming.activePatientId = "c";

    // For a, the incoming update 02-02 beats 02-01; for b the stamps tie and the local name stays;
    // s and s2 differ by id. The result runs by creation stamp, newest first: Ben 03-01, Cy 02-01,
    // Ana 01-01, then the Sams of 2025 and 2024.
    const DesktopAppState merged = merge_states(local, incoming);
    // Ana's later edit wins, Ben's tie keeps this computer's, two clients called Sam stay two.
    EXPECT_EQ(names(merged), (std::vector<std::string>{"Ben here", "Cy", "Ana there", "Sam", "Sam"}));
    // The active client and the settings come from the local side.
    EXPECT_EQ(merged.activePatientId, "s");
    EXPECT_FALSE(merged.settings.shareAnonymousUsageData);
}

TEST(MergeStates, EachLevelKeepsTheRecordsOfTheSidePractisedLater) {
    DesktopAppState local;
    local.progress = {record("a", 1, "2026-02-01T00:00:00.000Z", "local-1"), record("a", 2, "2026-02-01T00:00:00.000Z", "local-2"),
                      record("a", 3, std::nullopt, "local-3"), record("a", 4, "2026-02-01T00:00:00.000Z", "local-4"),
                      record("b", 1, "2026-01-01T00:00:00.000Z", "local-b1")};
    DesktopAppState incoming;
    incoming.progress = {record("a", 1, "2026-03-01T00:00:00.000Z", "backup-1"), record("a", 2, "2026-01-01T00:00:00.000Z", "backup-2"),
                         record("a", 3, "2025-01-01T00:00:00.000Z", "backup-3"), record("a", 4, "2026-02-01T00:00:00.000Z", "backup-4"),
                         record("a", 5, std::nullopt, "backup-5")};

    // Level 2 and tied level 4 stay local, b1 and a5 exist on one side only, level 1 is practised
    // later in the backup, and for level 3 a date beats none. Kept local records come first in
    // their order, then the incoming ones in theirs.
    EXPECT_EQ(videos(merge_states(local, incoming)),
              (std::vector<std::string>{"a:2:local-2", "a:4:local-4", "b:1:local-b1", "a:1:backup-1", "a:3:backup-3", "a:5:backup-5"}));
}

TEST(MoveMediaPaths, MovesOnlyPathsInsideTheOtherDataFolder) {
    DesktopAppState state;
    state.progress = {record("a", 1, std::nullopt, "/old/data/patients/a/v.webm"), record("a", 2, std::nullopt, "/old/database/x.webm"),
                      record("a", 3, std::nullopt, "/elsewhere/v.webm")};
    state.progress[0].compositePosterPath = "/old/data/patients/a/p.png";
    // "/old/database" shares the text "/old/data" but lies outside that folder, so matching is by
    // whole path component; the poster path moves with the video.
    parlivo::core::move_media_paths(state, "/old/data", "/new/data");
    EXPECT_EQ(videos(state), (std::vector<std::string>{"a:1:/new/data/patients/a/v.webm", "a:2:/old/database/x.webm", "a:3:/elsewhere/v.webm"}));
    EXPECT_EQ(state.progress[0].compositePosterPath, "/new/data/patients/a/p.png");
}

}  // namespace
