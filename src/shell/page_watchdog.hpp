#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "shell/gobject_ptr.hpp"

namespace parlivo::shell {

// Keeps the interface alive in the main window. When the page's web process ends unexpectedly,
// the interface is loaded again at once and told that it was restarted. A heartbeat asks the
// page for a trivial answer every second; when none has come for five seconds, a dialog offers
// "Wait" and "Reload interface", and closes by itself once the page answers again. Nothing is
// saved on the way: the interface has kept its state on disk after every change.
//
// Its callbacks point at it, so it lives as long as the application's event loop runs.
class PageWatchdog {
public:
    PageWatchdog(GtkWindow* window, WebKitWebView* view);
    PageWatchdog(const PageWatchdog&) = delete;
    PageWatchdog& operator=(const PageWatchdog&) = delete;
    ~PageWatchdog();

private:
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static gboolean on_heartbeat_tick(gpointer self);
    static void on_heartbeat_answered(GObject* view, GAsyncResult* result, gpointer self);
    static void on_dialog_response(GtkDialog* dialog, int response, gpointer self);

    void show_unresponsive_dialog();
    void close_unresponsive_dialog();
    void reload_interface();

    GtkWindow* window_;     // weak: the application owns the window
    WebKitWebView* view_;   // weak: the window owns the view
    GObjectPtr<GCancellable> heartbeats_;
    guint tick_source_ = 0;
    // Monotonic time, in microseconds, since which the page has not answered: when the heartbeat
    // still unanswered was sent, or when the clinician chose to wait for it.
    std::optional<gint64> unanswered_since_;
    GtkWidget* dialog_ = nullptr;  // weak: destroyed with its parent window
};

}  // namespace parlivo::shell
