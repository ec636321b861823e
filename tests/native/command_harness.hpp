#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_folders.hpp"
#include "core/app_state_file.hpp"
#include "core/command_dispatcher.hpp"
#include "core/composition_jobs.hpp"
#include "table_rows.hpp"

namespace parlivo::test {

namespace fs = std::filesystem;

// Folders for the commands inside a fresh temporary folder: the application data folder
// "<root>/data/app" (not created, so that tests see the commands create it) and the resource
// folder "<root>/resources". Either lookup can be made to fail.
class TemporaryAppFolders : public core::AppFolders {
public:
    TemporaryAppFolders() {
        std::string pattern = (fs::temp_directory_path() / "parlivo-core-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(resources());
    }
    TemporaryAppFolders(const TemporaryAppFolders&) = delete;
    TemporaryAppFolders& operator=(const TemporaryAppFolders&) = delete;
    ~TemporaryAppFolders() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    [[nodiscard]] const fs::path& root() const { return root_; }
    [[nodiscard]] fs::path data() const { return root_ / "data" / "app"; }
    [[nodiscard]] fs::path resources() const { return root_ / "resources"; }
    [[nodiscard]] fs::path patients() const { return data() / "patients"; }

    std::optional<std::string> data_error;
    std::optional<std::string> resource_error;

    // The run's memory of a failed state load, which the shell keeps beside its folders.
    core::AppStateGuard state_guard;

    [[nodiscard]] std::expected<fs::path, std::string> app_data_dir() const override {
        if (data_error) return std::unexpected(*data_error);
        return data();
    }
    [[nodiscard]] std::expected<fs::path, std::string> resource_dir() const override {
        if (resource_error) return std::unexpected(*resource_error);
        return resources();
    }

private:
    fs::path root_;
};

struct Reply {
    bool ok = false;
    std::string body;
};

// Stands in for the shell's background composition: notes what it is asked to do.
class RecordedCompositions final : public core::CompositionJobs {
public:
    std::vector<core::CompositionFiles> started;
    int cancels = 0;

    std::uint64_t start(const core::CompositionFiles& files) override {
        started.push_back(files);
        return started.size();
    }
    void cancel() override { ++cancels; }
};

// Sends one request through the dispatcher and fails the test unless it was handled.
inline Reply call(TemporaryAppFolders& folders, core::CompositionJobs& compositions, std::string_view name,
                  std::string_view arguments = {}) {
    std::optional<core::CommandReply> reply;
    const bool handled = core::dispatch_command({name, arguments, folders, compositions, folders.state_guard},
                                                [&](core::CommandReply r) { reply = std::move(r); });
    EXPECT_TRUE(handled) << name;
    EXPECT_TRUE(reply.has_value()) << name;
    if (!reply) return {};
    return {reply->ok, reply->body};
}

inline Reply call(TemporaryAppFolders& folders, std::string_view name, std::string_view arguments = {}) {
    RecordedCompositions compositions;
    return call(folders, compositions, name, arguments);
}

inline void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The permission bits of the file or folder at `path` itself (a link is not followed).
inline mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Names of the entries of a folder, sorted; empty when it does not exist.
inline std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace parlivo::test
