#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/transfer/sha256.hpp"

namespace parlivo::transfer {

// A SHA-256 sum worked out on a thread of its own while the caller copies the same bytes:
// summing costs a good part of what the copy does, so the two overlap instead of adding up.
class BackgroundSha256 {
public:
    BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;
    ~BackgroundSha256();

    // Starts summing `bytes`, which must stay as they are until wait() has returned. Waits for
    // the piece before first.
    void add(std::string_view bytes);

    // Waits until every piece added so far is in the sum.
    void wait();

    // The sum of the pieces since the last digest.
    [[nodiscard]] std::string hex_digest();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::string_view> pending_;  // guarded by mutex_
    Sha256 sum_;                               // the thread's while a piece is pending
    std::jthread thread_;
};

}  // namespace parlivo::transfer
