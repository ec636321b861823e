#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace parlivo::shell {

// Work the page asks for that runs off the main thread, and what the page hears of it. The
// command that starts a job answers at once with its number; from then on the page hears of the
// job through events dispatched on its window:
//   "parlivo:job-progress"  detail { job, done, total }
//   "parlivo:job-finished"  detail { job, ok: true, value }
//                           or     { job, ok: false, error, cause }       (error: what the page shows)
//                           or     { job, ok: false, cancelled: true, error: "Cancelled." }
// Every job ends with exactly one "parlivo:job-finished". Reports cross to the main thread through
// the main loop, so the job's own thread never touches GTK or WebKit; they reach the page in the
// order they were made, progress at most ten times a second: a report still waiting for its turn
// is replaced by a newer one, and the latest goes out before the job's end.

using JobId = std::uint64_t;

// What a job's thread tells the page; copies may be used from any thread.
class JobReporter {
public:
    void progress(std::int64_t done, std::int64_t total) const;
    // `value_json`: the result as JSON text.
    void succeeded(std::string value_json) const;
    void failed(std::string error, std::string cause) const;
    void cancelled() const;

    struct Channel;

private:
    friend class BackgroundJobs;
    explicit JobReporter(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

    std::shared_ptr<Channel> channel_;
};

class BackgroundJobs {
public:
    // What keeps a job's work going: dropping it must stop the work and wait until it has
    // stopped. The work's own end report follows as it would otherwise.
    using Work = std::shared_ptr<void>;
    using Launch = std::function<Work(JobReporter)>;

    BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;
    // Cancels every job and waits for it; reports still on their way reach no page.
    ~BackgroundJobs();

    // The view whose page hears of the jobs (weak: the window owns it). Events go only to the
    // app's own documents.
    void report_to(WebKitWebView* view);

    // Numbers a new job and calls `launch` with its reporter, on the main thread, to start it.
    [[nodiscard]] JobId start(const Launch& launch);

    // Stops the job and waits for it; a job that has ended already is left alone.
    void cancel(JobId job);
    void cancel_all();

    struct Outlet;

private:
    std::shared_ptr<Outlet> outlet_;
    JobId last_job_ = 0;
};

}  // namespace parlivo::shell
