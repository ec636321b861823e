/*
 * A bounded queue between the caller and one thread that owns the WebmWriter. submit() waits while
 * six items are queued, run() takes the items in order and writes each one, and a single condition
 * variable signals every change. The first write failure is stored, the queue is cleared and the
 * thread ends; every later submit or finish answers that failure. finish() lets the thread empty
 * the queue before draining the encoders, while the destructor abandons whatever is left.
 */
#include "core/video/writer_thread.hpp"

#include <utility>

namespace parlivo::video {

// thread_ is declared last, so writer_ and sound_piece_samples_ are ready before run() starts.
WriterThread::WriterThread(WebmWriter writer)
    : writer_(std::move(writer)), sound_piece_samples_(writer_.sound_piece_samples()), thread_([this] { run(); }) {}

WriterThread::~WriterThread() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        abandoned_ = true;
    }
    changed_.notify_all();
    // Not joinable when finish() has already joined the thread.
    if (thread_.joinable()) thread_.join();
}

std::expected<void, std::string> WriterThread::write_picture(Frame picture) { return submit({true, std::move(picture)}); }

std::expected<void, std::string> WriterThread::write_sound(Frame piece) { return submit({false, std::move(piece)}); }

std::expected<void, std::string> WriterThread::submit(Item item) {
    std::unique_lock lock(mutex_);
    // A stored failure releases a waiting caller at once instead of leaving it blocked on a queue
    // that no longer drains.
    changed_.wait(lock, [&] { return failure_ || queue_.size() < queue_capacity; });
    if (failure_) return std::unexpected(*failure_);
    queue_.push_back(std::move(item));
    lock.unlock();
    changed_.notify_all();
    return {};
}

void WriterThread::run() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return abandoned_ || closed_ || !queue_.empty(); });
            // When abandoned, the thread stops at once; when only closed, it stops after the queue
            // is empty, so finish() writes everything queued.
            if (abandoned_ || queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // Wakes a caller waiting for room.
        changed_.notify_all();
        // Written outside the lock, so callers can keep queueing while encoding runs.
        auto written = item.picture ? writer_.write_picture(*item.frame) : writer_.write_sound(*item.frame);
        if (!written) {
            {
                const std::lock_guard lock(mutex_);
                failure_ = std::move(written.error());
                queue_.clear();
            }
            changed_.notify_all();
            return;
        }
    }
}

std::expected<void, std::string> WriterThread::finish() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    // After the join only this thread touches failure_ and writer_, so they are read without the
    // lock.
    thread_.join();
    if (failure_) return std::unexpected(*failure_);
    return writer_.finish();
}

std::expected<void, std::string> WriterThread::commit() { return writer_.commit(); }

}  // namespace parlivo::video
