#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace parlivo::core {

// What the page may write while a restore replaces the workspace under it. During the restore no
// command may change the workspace; once a restore has changed it, the page's copy of the state
// is stale, so no state is saved until the page has loaded the new one. The shell keeps one for
// the run and asks it before every command; the restore's own thread reports its end, before
// the page hears of it.
class WorkspaceGate {
public:
    void restore_started() noexcept {
        const std::lock_guard lock(mutex_);
        restoring_ = true;
    }
    // `replaced`: the restore changed the workspace (a failed or cancelled one did not).
    void restore_finished(bool replaced) noexcept {
        const std::lock_guard lock(mutex_);
        restoring_ = false;
        stale_page_ = stale_page_ || replaced;
    }
    // The page has just been handed the state on disk.
    void state_loaded() noexcept {
        const std::lock_guard lock(mutex_);
        if (!restoring_) stale_page_ = false;
    }

    // The refusal for the named command now, or nothing when it may run.
    [[nodiscard]] std::optional<std::string> refusal(std::string_view command) const;

private:
    mutable std::mutex mutex_;
    bool restoring_ = false;
    bool stale_page_ = false;
};

}  // namespace parlivo::core
