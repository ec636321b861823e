#include "shell/background_jobs.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "core/app_documents.hpp"
#include "core/json_writer.hpp"
#include "core/os.hpp"
#include "core/utf8.hpp"

namespace parlivo::shell {
namespace {

constexpr std::string_view progress_event = "parlivo:job-progress";
constexpr std::string_view finished_event = "parlivo:job-finished";
constexpr std::string_view cancelled_text = "Cancelled.";

// Progress reaches the page at most this often: each report repaints part of the page, which
// costs the composition more than the clinician gains from finer steps.
constexpr gint64 progress_interval_us = 100'000;

// Runs `task` on the main thread, from its loop, after `delay_ms`: never at once, even when
// asked from there, so that a command's reply always reaches the page before the first event of
// the job it started.
void on_main_loop(std::function<void()> task, guint delay_ms = 0) {
    constexpr auto run = [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    };
    constexpr auto drop = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
    auto* owned = new std::function<void()>(std::move(task));
    if (delay_ms == 0) {
        g_idle_add_full(G_PRIORITY_DEFAULT, run, owned, drop);
    } else {
        g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run, owned, drop);
    }
}

bool shows_app_document(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && std::string_view(uri).starts_with(std::string(core::app_origin) + "/");
}

std::string quoted_text(std::string_view text) { return core::json::quote(core::repair_utf8(text)); }

}  // namespace

// Lives on the main thread; reports find it through a weak pointer, so that those still on
// their way when the jobs go reach nothing.
struct BackgroundJobs::Outlet {
    WebKitWebView* view = nullptr;
    std::map<JobId, Work> running;

    ~Outlet() { watch(nullptr); }

    void watch(WebKitWebView* next) {
        if (view != nullptr) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
        view = next;
        if (view != nullptr) g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }

    void dispatch(std::string_view name, const std::string& detail) const {
        if (view == nullptr || !shows_app_document(view)) return;
        const std::string script = "window.dispatchEvent(new CustomEvent(" + core::json::quote(name) +
                                   ", { detail: " + detail + " }));";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

struct JobReporter::Channel {
    JobId job;
    std::weak_ptr<BackgroundJobs::Outlet> outlet;
    std::mutex mutex;
    std::optional<std::pair<std::int64_t, std::int64_t>> waiting_progress;  // done, total
    gint64 progress_sent_at = 0;  // monotonic microseconds; 0 before the first

    [[nodiscard]] std::string detail(std::string_view members) const {
        return "{\"job\":" + std::to_string(job) + "," + std::string(members) + "}";
    }

    // On the main thread: sends the waiting progress, if any.
    void send_progress() {
        std::optional<std::pair<std::int64_t, std::int64_t>> latest;
        {
            const std::lock_guard lock(mutex);
            latest = std::exchange(waiting_progress, std::nullopt);
            if (latest) progress_sent_at = g_get_monotonic_time();
        }
        const auto live = outlet.lock();
        if (!live || !latest) return;
        live->dispatch(progress_event, detail("\"done\":" + std::to_string(latest->first) +
                                              ",\"total\":" + std::to_string(latest->second)));
    }
};

void JobReporter::progress(std::int64_t done, std::int64_t total) const {
    gint64 wait_us = 0;
    {
        const std::lock_guard lock(channel_->mutex);
        const bool already_waiting = channel_->waiting_progress.has_value();
        channel_->waiting_progress = {done, total};
        if (already_waiting) return;
        if (channel_->progress_sent_at != 0) {
            wait_us = std::max<gint64>(0, channel_->progress_sent_at + progress_interval_us - g_get_monotonic_time());
        }
    }
    on_main_loop([channel = channel_] { channel->send_progress(); }, static_cast<guint>(wait_us / 1000));
}

namespace {

void finish(const std::shared_ptr<JobReporter::Channel>& channel, std::string members) {
    on_main_loop([channel, members = std::move(members)] {
        const auto outlet = channel->outlet.lock();
        if (!outlet) return;
        // The last progress goes first, so the page sees every job end on its final count.
        channel->send_progress();
        outlet->dispatch(finished_event, channel->detail(members));
        // The job's thread has reported its end: letting go of its work now waits only for the
        // thread to return.
        outlet->running.erase(channel->job);
        // A composition or a transfer frees tens of megabytes of buffers on its own thread; left in
        // that thread's heap they would stay resident, and each job may take another heap.
        core::return_free_memory();
    });
}

}  // namespace

void JobReporter::succeeded(std::string value_json) const { finish(channel_, "\"ok\":true,\"value\":" + value_json); }

void JobReporter::failed(std::string error, std::string cause) const {
    finish(channel_, "\"ok\":false,\"error\":" + quoted_text(error) + ",\"cause\":" + quoted_text(cause));
}

void JobReporter::cancelled() const {
    finish(channel_, "\"ok\":false,\"cancelled\":true,\"error\":" + core::json::quote(cancelled_text));
}

BackgroundJobs::BackgroundJobs() : outlet_(std::make_shared<Outlet>()) {}

BackgroundJobs::~BackgroundJobs() { cancel_all(); }

void BackgroundJobs::report_to(WebKitWebView* view) { outlet_->watch(view); }

JobId BackgroundJobs::start(const Launch& launch) {
    const JobId job = ++last_job_;
    auto channel = std::make_shared<JobReporter::Channel>();
    channel->job = job;
    channel->outlet = outlet_;
    if (Work work = launch(JobReporter(std::move(channel)))) outlet_->running.emplace(job, std::move(work));
    return job;
}

void BackgroundJobs::cancel(JobId job) {
    // Taken out of the map before it is dropped: dropping it waits for the job's thread.
    auto stopping = outlet_->running.extract(job);
}

void BackgroundJobs::cancel_all() {
    auto stopping = std::exchange(outlet_->running, {});
    stopping.clear();
}

}  // namespace parlivo::shell
