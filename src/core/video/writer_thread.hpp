#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/video/libav.hpp"
#include "core/video/webm_writer.hpp"

namespace parlivo::video {

// Runs a WebmWriter on a thread of its own, so that decoding and painting the next frames
// overlap with encoding the last ones. Pictures and sound are written in the order given;
// the queue between the two sides is short, so a slow encoder holds the painting back
// instead of letting frames pile up in memory.
class WriterThread {
public:
    explicit WriterThread(WebmWriter writer);
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;
    // Drops whatever is still queued and waits for the thread; the file is then discarded
    // unless it was committed.
    ~WriterThread();

    // Each waits while the queue is full, and fails with the writer's cause once it has failed.
    [[nodiscard]] std::expected<void, std::string> write_picture(Frame picture);
    [[nodiscard]] std::expected<void, std::string> write_sound(Frame piece);
    [[nodiscard]] int sound_piece_samples() const noexcept { return sound_piece_samples_; }

    // Writes out the queue and completes the file under its hidden name.
    [[nodiscard]] std::expected<void, std::string> finish();
    // After finish(): puts the file in place under its name.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    struct Item {
        bool picture;
        Frame frame;
    };
    static constexpr std::size_t queue_capacity = 6;

    [[nodiscard]] std::expected<void, std::string> submit(Item item);
    void run();

    WebmWriter writer_;
    const int sound_piece_samples_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool closed_ = false;     // nothing more will be queued
    bool abandoned_ = false;  // what is queued is not wanted any more
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace parlivo::video
