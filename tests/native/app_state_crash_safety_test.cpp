#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "command_harness.hpp"
#include "core/app_state_file.hpp"
#include "core/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::core::AppStateGuard;
using parlivo::core::DesktopAppState;
using parlivo::core::DesktopPatient;
using parlivo::test::entries;
using parlivo::test::TemporaryAppFolders;

constexpr int kills = 1000;
constexpr std::string_view state_file_name = "desktop-state.json";

// States from a few hundred bytes to about a megabyte, so that a kill can land anywhere in a
// save: while rendering, writing, flushing or renaming.
std::vector<DesktopAppState> states_of_growing_size() {
    std::vector<DesktopAppState> states;
    for (std::size_t index = 0; index < 9; ++index) {
        DesktopAppState state;
        const std::size_t notes_length = std::size_t{16} << (2 * index);
        for (std::size_t client = 0; client <= index; ++client) {
            DesktopPatient patient;
            patient.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + client);
            patient.name = "Client " + std::to_string(index) + "." + std::to_string(client);
            patient.notes = std::string(notes_length / (index + 1), static_cast<char>('a' + index));
            patient.createdAt = patient.updatedAt = "2026-01-01T00:00:00.000Z";
            state.patients.push_back(std::move(patient));
        }
        state.settings.shareAnonymousUsageData = index % 2 == 0;
        states.push_back(std::move(state));
    }
    return states;
}

// Saves the states one after another, from `first` on, until it is killed.
[[noreturn]] void write_forever(const TemporaryAppFolders& folders, const std::vector<DesktopAppState>& states,
                                std::size_t first) {
    AppStateGuard guard;
    for (std::size_t index = first;; ++index) {
        if (!parlivo::core::save_app_state(folders, guard, states[index % states.size()])) ::_exit(1);
    }
}

// The temporary file of an interrupted save, which start-up removes.
bool is_leftover_of_a_save(const std::string& name) {
    return name.starts_with(".desktop-state.json.") && parlivo::core::is_temporary_file_name(name);
}

// A writer killed at random moments, again and again, leaves a state file that loads and holds
// one of the states it wrote, and no file but the state file and temporary files of its saves.
TEST(AppStateCrashSafety, AWriterKilledMidSaveLeavesAWholeStateOfItsOwn) {
    const TemporaryAppFolders folders;
    const auto states = states_of_growing_size();
    AppStateGuard guard;
    ASSERT_TRUE(parlivo::core::save_app_state(folders, guard, states.front()));

    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> moment_us(0, 6000);
    std::vector<int> times_seen(states.size(), 0);
    int kills_mid_save = 0;

    for (int kill = 1; kill <= kills; ++kill) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0) << "fork failed";
        if (writer == 0) write_forever(folders, states, static_cast<std::size_t>(kill));

        std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own, kill " << kill;

        const auto loaded = parlivo::core::load_app_state(folders, guard);
        ASSERT_TRUE(loaded) << "kill " << kill << ": " << loaded.error();
        const auto match = std::find(states.begin(), states.end(), *loaded);
        ASSERT_NE(match, states.end()) << "kill " << kill << " left a state that was never written";
        ++times_seen[static_cast<std::size_t>(match - states.begin())];

        bool left_temporary_file = false;
        for (const std::string& name : entries(folders.data())) {
            if (name == state_file_name) continue;
            ASSERT_TRUE(is_leftover_of_a_save(name)) << "kill " << kill << " left " << name;
            left_temporary_file = true;
            fs::remove(folders.data() / name);  // as the next start-up does
        }
        kills_mid_save += left_temporary_file ? 1 : 0;
    }

    // The kills must really have landed inside saves, and the writer must have got through some.
    std::cout << "[ figures  ] " << kills << " kills survived, " << kills_mid_save << " of them mid-save\n";
    EXPECT_GT(kills_mid_save, kills / 10);
    EXPECT_GT(std::count_if(times_seen.begin(), times_seen.end(), [](int seen) { return seen > 0; }), 2);
}

}  // namespace
