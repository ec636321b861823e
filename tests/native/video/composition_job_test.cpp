/*
 * Tests CompositionJob on media the ffmpeg tool makes once per suite: a 3-second H.264 scenario
 * and a 1-second VP8 response, kept in one shared temporary folder. Each test writes into its own
 * output folder. One test waits for the finished callback and checks the frame count, the output
 * file and that the callback ran on another thread. The other drops a job once frames are under
 * way and expects one cancelled outcome and an empty output folder.
 */
#include "core/video/composition_job.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "video_test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace video = parlivo::video;
using Outcome = std::expected<video::CompositionResult, video::CompositionFailure>;

class CompositionJobTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // media_ is static, so the folder and both clips are made once for all tests in the suite;
        // TearDownTestSuite resets it, which removes the folder.
        media_.emplace();
        // Long enough that the job is still running when the test lets go of it.
        ASSERT_TRUE(parlivo::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3", "-c:v", "libx264",
                                           (*media_ / "scenario.mp4").string()}));
        ASSERT_TRUE(parlivo::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1", "-c:v", "libvpx",
                                           (*media_ / "response.webm").string()}));
    }
    static void TearDownTestSuite() { media_.reset(); }

    [[nodiscard]] video::CompositionRequest request() const {
        // Inputs come from the shared media folder and outputs go to this test's own folder, so
        // the cancel test can require that folder to stay empty.
        return {*media_ / "scenario.mp4", *media_ / "response.webm", output_ / "combined.webm", output_ / "combined.png"};
    }

    static inline std::optional<parlivo::test::TemporaryFolder> media_;
    parlivo::test::TemporaryFolder output_;
};

// Generous: only a hung job would take this long.
constexpr auto hung = std::chrono::minutes(2);

TEST_F(CompositionJobTest, FinishesOnItsOwnThread) {
    std::promise<Outcome> outcome;
    std::promise<std::thread::id> worker;
    const video::CompositionJob job(request(), {}, [&](Outcome result) {
        // The thread id is set before the outcome, so once the outcome future is ready the worker
        // future is ready too and the later get cannot block.
        worker.set_value(std::this_thread::get_id());
        outcome.set_value(std::move(result));
    });
    auto finished = outcome.get_future();
    ASSERT_EQ(finished.wait_for(hung), std::future_status::ready);
    const Outcome result = finished.get();
    ASSERT_TRUE(result) << result.error().cause;
    // 120 equals the scenario's 90 frames plus the response's 30, both at 30 frames per second.
    EXPECT_EQ(result->frame_count, 120);
    EXPECT_NE(worker.get_future().get(), std::this_thread::get_id());
    EXPECT_TRUE(fs::exists(result->video));
}

TEST_F(CompositionJobTest, LettingGoOfARunningJobCancelsItAndWaitsForIt) {
    std::promise<void> running;
    int finished_calls = 0;
    std::optional<Outcome> outcome;
    auto job = std::make_unique<video::CompositionJob>(
        request(),
        [&, started = false](const video::CompositionProgress& progress) mutable {
            if (progress.frames_done > 0 && !std::exchange(started, true)) running.set_value();
        },
        [&](Outcome result) {
            ++finished_calls;
            outcome = std::move(result);
        });
    // Waiting for a frame ensures the job is mid-run, not finished, when it is dropped.
    ASSERT_EQ(running.get_future().wait_for(hung), std::future_status::ready);
    // Destroying the job must cancel it and wait for its finished callback; the checks below read
    // finished_calls and outcome with no locking on that basis alone.
    job.reset();

    EXPECT_EQ(finished_calls, 1);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(outcome->error().cancelled);
    EXPECT_TRUE(parlivo::test::entries(output_.path()).empty());
}

}  // namespace
