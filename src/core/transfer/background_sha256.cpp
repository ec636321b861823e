/*
 * Passes one piece at a time to the worker. add blocks until pending_ is empty, then stores the
 * view. run hashes that piece with the mutex released, so the caller can copy in the meantime,
 * then clears pending_ and wakes add and wait. Stopping ends run's wait, and the jthread joins
 * when the object is destroyed.
 */
#include "core/transfer/background_sha256.hpp"

namespace parlivo::transfer {

BackgroundSha256::BackgroundSha256() : thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

BackgroundSha256::~BackgroundSha256() {
    thread_.request_stop();
    changed_.notify_all();
}

void BackgroundSha256::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return pending_.has_value(); })) {
        const std::string_view bytes = *pending_;
        lock.unlock();
        sum_.update(bytes);
        lock.lock();
        pending_.reset();
        changed_.notify_all();
    }
}

void BackgroundSha256::add(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_.has_value(); });
    pending_ = bytes;
    changed_.notify_all();
}

void BackgroundSha256::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_.has_value(); });
}

std::string BackgroundSha256::hex_digest() {
    wait();
    return sum_.hex_digest();
}

}  // namespace parlivo::transfer
