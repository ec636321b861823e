/*
 * Watches one web view for a web process that dies or stops answering. A one-second timer sends a
 * trivial script to an isolated world; unanswered_since_ marks the heartbeat in flight, so at most
 * one is pending at a time. Once five seconds pass with no reply, a modal dialog appears, and any
 * reply clears the mark and closes it. Termination clears the mark, closes the dialog and loads
 * the entry URL with a restarted query, and the Reload button goes through that same path by
 * ending the process. Weak pointers null window_, view_ and dialog_ when those objects are
 * destroyed.
 */
#include "shell/page_watchdog.hpp"

#include <string>

#include "core/app_documents.hpp"
#include "shell/app_config.hpp"

namespace parlivo::shell {
namespace {

// A tick only checks the elapsed time, so the dialog shows on the first tick at or past five
// seconds after the send, around the fifth or sixth tick.
constexpr guint heartbeat_interval_ms = 1000;
constexpr gint64 unresponsive_after_us = 5 * G_USEC_PER_SEC;

// The heartbeat runs in a world of its own, where no page script can see or disturb it.
constexpr const char* heartbeat_world = "parlivo-heartbeat";

// Button ids for the dialog; any other response, such as closing the window, is handled like Wait.
constexpr int wait_response = 1;
constexpr int reload_response = 2;

// The interface reads this query to tell the clinician that it was restarted.
std::string restarted_interface_url() { return std::string(core::app_entry_url) + "?restarted"; }

}  // namespace

// The timer callback always returns G_SOURCE_CONTINUE, so tick_source_ stays valid until the
// destructor removes it.
PageWatchdog::PageWatchdog(GtkWindow* window, WebKitWebView* view)
    : window_(window), view_(view), heartbeats_(g_cancellable_new()) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&PageWatchdog::on_web_process_terminated), this);
    tick_source_ = g_timeout_add(heartbeat_interval_ms, &PageWatchdog::on_heartbeat_tick, this);
}

// The timer goes first so no tick runs on a destroyed object. Cancelling the heartbeat makes its
// callback return before it touches this object.
PageWatchdog::~PageWatchdog() {
    g_source_remove(tick_source_);
    g_cancellable_cancel(heartbeats_.get());
    close_unresponsive_dialog();
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
    if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void PageWatchdog::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<PageWatchdog*>(data);
    // Whatever the heartbeat was waiting for died with the process.
    self->unanswered_since_.reset();
    self->close_unresponsive_dialog();
    self->reload_interface();
}

gboolean PageWatchdog::on_heartbeat_tick(gpointer data) {
    auto* self = static_cast<PageWatchdog*>(data);
    // With the view gone, the timer keeps running but sends nothing.
    if (self->view_ == nullptr) return G_SOURCE_CONTINUE;
    const gint64 now = g_get_monotonic_time();
    if (!self->unanswered_since_) {
        self->unanswered_since_ = now;
        // Evaluating "0" is the cheapest round trip; the cancellable lets the destructor stop the
        // wait.
        webkit_web_view_evaluate_javascript(self->view_, "0", -1, heartbeat_world, nullptr, self->heartbeats_.get(),
                                            &PageWatchdog::on_heartbeat_answered, self);
    } else if (self->dialog_ == nullptr && now - *self->unanswered_since_ >= unresponsive_after_us) {
        self->show_unresponsive_dialog();
    }
    return G_SOURCE_CONTINUE;
}

// Any reply counts, an error included: it came from a process that is alive and answering.
void PageWatchdog::on_heartbeat_answered(GObject* view, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Cancellation comes only from the destructor, so the watchdog may already be gone and must
    // not be used.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<PageWatchdog*>(data);
    self->unanswered_since_.reset();
    self->close_unresponsive_dialog();
}

void PageWatchdog::on_dialog_response(GtkDialog*, int response, gpointer data) {
    auto* self = static_cast<PageWatchdog*>(data);
    self->close_unresponsive_dialog();
    if (response == reload_response) {
        // A hung process cannot load anything: end it, and the termination handler reloads.
        if (self->view_ != nullptr) webkit_web_view_terminate_web_process(self->view_);
    } else if (self->unanswered_since_) {
        // Waiting (or closing the dialog) gives the page another full spell before asking again.
        self->unanswered_since_ = g_get_monotonic_time();
    }
}

void PageWatchdog::show_unresponsive_dialog() {
    if (window_ == nullptr) return;
    // With DESTROY_WITH_PARENT the dialog can be destroyed along with the window; the weak pointer
    // added below then nulls dialog_.
    dialog_ = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "The interface is not responding");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog_),
        "It has not answered for 5 seconds. You can wait for it, or reload it: everything saved stays saved, but a "
        "recording in progress is lost.");
    gtk_window_set_title(GTK_WINDOW(dialog_), (std::string(config::product_name) + " is not responding").c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog_), "_Wait", wait_response, "_Reload interface", reload_response, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), wait_response);
    g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    g_signal_connect(dialog_, "response", G_CALLBACK(&PageWatchdog::on_dialog_response), this);
    gtk_widget_show(dialog_);
}

void PageWatchdog::close_unresponsive_dialog() {
    if (dialog_ == nullptr) return;
    // The weak pointer and the handlers are removed before destroying, so destruction neither
    // writes dialog_ nor sends a response back into this object.
    GtkWidget* dialog = dialog_;
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
    dialog_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
}

void PageWatchdog::reload_interface() {
    // The added query is read by the interface; see restarted_interface_url.
    if (view_ != nullptr) webkit_web_view_load_uri(view_, restarted_interface_url().c_str());
}

}  // namespace parlivo::shell
