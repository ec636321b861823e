#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "core/transfer/restore_transaction.hpp"
#include "core/transfer/workspace_backup.hpp"
#include "core/transfer/workspace_restore.hpp"
#include "core/state_codec.hpp"
#include "workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace parlivo::test;
using parlivo::core::DesktopAppState;
using parlivo::transfer::RestoreMode;

constexpr int kills = 20;

// Many small files, so that placing the new ones and removing the old ones take as long as
// reading the archive does, and random kills land in every step.
DesktopAppState make_workspace(const TemporaryAppFolders& folders, std::string_view tag, int clients, int levels) {
    DesktopAppState state;
    for (int c = 0; c < clients; ++c) {
        const std::string id = std::string(tag) + "0000-0000-4000-8000-00000000000" + std::to_string(c);
        state.patients.push_back(client(id));
        for (int level = 1; level <= levels; ++level) {
            const std::string stem = "level-" + std::to_string(level) + "-composite";
            state.progress.push_back(saved_level(
                id, level, add_media(folders, id, stem + "-1.webm", std::string(4096, static_cast<char>('a' + level % 26)) + id),
                add_media(folders, id, stem + "-poster-1.png", std::string(tag) + " poster " + std::to_string(level))));
        }
    }
    store(folders, state);
    return state;
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// Every file the state names must be there with the bytes of the workspace the state belongs to.
void expect_state_and_media_agree(const std::map<std::string, std::string>& files,
                                  const std::map<std::string, std::string>& workspace, const fs::path& data_dir, int kill) {
    const auto state = parlivo::core::parse_app_state(files.at("desktop-state.json"));
    ASSERT_TRUE(state) << "kill " << kill;
    for (const auto& record : state->progress) {
        for (const auto& path : {*record.compositePath, *record.compositePosterPath}) {
            const std::string inside = fs::relative(path, data_dir).string();
            ASSERT_TRUE(files.contains(inside)) << "kill " << kill << ": the state names " << inside << ", which is gone";
            EXPECT_EQ(files.at(inside), workspace.at(inside)) << "kill " << kill << ": " << inside;
        }
    }
}

std::map<std::string, std::string> workspace_of(const fs::path& data_dir) {
    auto files = files_of(data_dir);
    std::erase_if(files, [](const auto& file) { return file.first.starts_with(".restore-"); });
    return files;
}

// A restore killed at random moments, again and again, leaves the old workspace or the new one:
// the state file is one of the two and every file it names is there with its bytes; once the
// next start has finished the interrupted restore, the data folder holds exactly that workspace.
TEST(RestoreCrashSafety, ARestoreKilledAtAnyMomentLeavesTheOldWorkspaceOrTheNew) {
    const TemporaryAppFolders source;
    make_workspace(source, "bbbb", 6, 30);
    const fs::path archive = source.root() / "backup.tar";
    ASSERT_TRUE(parlivo::transfer::back_up_workspace(source, archive, {}, {}));

    const TemporaryAppFolders folders;
    make_workspace(folders, "aaaa", 5, 30);
    const fs::path pristine = folders.root() / "pristine";
    copy_tree(folders.data(), pristine);
    const auto old_workspace = workspace_of(folders.data());

    // The new workspace, and when a whole restore here ends reading the archive and ends for good.
    using std::chrono::microseconds;
    const auto started = std::chrono::steady_clock::now();
    const auto since_start = [&] { return std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started); };
    microseconds read_time{};
    ASSERT_TRUE(parlivo::transfer::restore_workspace(folders, archive, RestoreMode::replace,
                                                     [&](std::uint64_t done, std::uint64_t total) {
                                                         if (done == total) read_time = since_start();
                                                     },
                                                     {}));
    const microseconds restore_time = since_start();
    const auto new_workspace = workspace_of(folders.data());
    ASSERT_NE(new_workspace.at("desktop-state.json"), old_workspace.at("desktop-state.json"));

    // Half the kills anywhere in a restore, half while the files move in and out, the steps
    // that matter most and take the least time. A restore that ends before its kill is no kill:
    // the moments then shrink, as restores run faster here than the first one did; a kill in the
    // moving band that still finds the old workspace makes them grow, as they may run slower.
    std::mt19937 random(20261213);
    long read_us = read_time.count();
    long end_us = restore_time.count();
    int old_seen = 0;
    int new_seen = 0;
    int finished_first = 0;
    for (int kill = 1; kill <= kills;) {
        ASSERT_LT(finished_first, 10 * kills) << "the restores always ended before their kill";
        copy_tree(pristine, folders.data());
        const long moment = kill % 2 == 0 ? std::uniform_int_distribution<long>(0, end_us)(random)
                                          : std::uniform_int_distribution<long>(read_us, end_us)(random);
        const pid_t restorer = ::fork();
        ASSERT_GE(restorer, 0) << "fork failed";
        if (restorer == 0) {
            const auto restored = parlivo::transfer::restore_workspace(folders, archive, RestoreMode::replace, {}, {});
            ::_exit(restored ? 0 : 1);
        }
        std::this_thread::sleep_for(microseconds(moment));
        ::kill(restorer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(restorer, &status, 0), restorer);
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restore failed, kill " << kill;
            ++finished_first;
            read_us = read_us * 3 / 4;
            end_us = end_us * 3 / 4;
            continue;
        }

        const auto files = workspace_of(folders.data());
        const std::string& state = files.at("desktop-state.json");
        const bool is_old = state == old_workspace.at("desktop-state.json");
        ASSERT_TRUE(is_old || state == new_workspace.at("desktop-state.json")) << "kill " << kill << " left a state of neither";
        expect_state_and_media_agree(files, is_old ? old_workspace : new_workspace, folders.data(), kill);

        parlivo::transfer::recover_interrupted_restores(folders.data());
        EXPECT_EQ(files_of(folders.data()), is_old ? old_workspace : new_workspace) << "kill " << kill;
        (is_old ? old_seen : new_seen) += 1;
        if (is_old && kill % 2 == 1) {
            read_us = read_us * 5 / 4;
            end_us = end_us * 5 / 4;
        }
        ++kill;
    }

    std::cout << "[ figures  ] " << kills << " restores killed: " << old_seen << " left the old workspace, " << new_seen
              << " the new; " << finished_first << " more ended before their kill (a whole restore took "
              << restore_time.count() << " us, reading the archive " << read_time.count() << " us)\n";
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

}  // namespace
