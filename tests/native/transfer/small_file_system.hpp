#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace parlivo::test {

// A tmpfs of its own at a path, read-only or of a few kilobytes, to meet a read-only or a full
// disk for real. Mounted in a mount namespace of this test process alone, so that nothing
// outside ever sees it, and unmounted when it goes. Needs the right to mount (root on the test
// machines); failed() says why not, and the test then skips.
class SmallFileSystem {
public:
    enum class Kind { read_only, nearly_full };

    SmallFileSystem(std::filesystem::path path, Kind kind) : path_(std::move(path)) {
        static const bool private_namespace =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!private_namespace) {
            failure_ = "mounting a file system needs the right to make a mount namespace";
            return;
        }
        std::filesystem::create_directories(path_);
        const std::string options = kind == Kind::nearly_full ? "size=64k,mode=0700" : "mode=0700";
        const unsigned long flags = kind == Kind::read_only ? MS_RDONLY : 0;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) failure_ = "tmpfs could not be mounted";
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem() {
        if (failure_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }

    // Empty when mounted; otherwise why it is not.
    [[nodiscard]] const std::string& failure() const { return failure_; }

private:
    std::filesystem::path path_;
    std::string failure_;
};

}  // namespace parlivo::test
