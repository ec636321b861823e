#include "shell/desktop_app.hpp"

#include "core/app_data_folder.hpp"
#include "core/content_security_policy.hpp"
#include "core/os.hpp"
#include "core/take_composition.hpp"
#include "core/transfer/restore_transaction.hpp"
#include "core/working_media.hpp"
#include "shell/app_config.hpp"
#include "shell/app_menu.hpp"
#include "shell/main_window.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_view.hpp"
#include "shell/window_icon.hpp"

namespace parlivo::shell {
namespace {

constexpr std::size_t bridge_key_bytes = 16;

// The engine's default memory budget is a share of all memory, so on a large machine it never
// releases anything; engine objects that only a collection frees could then pile up over a day.
// This budget weighs the process's own footprint, measured here ~190 MB below its resident size:
// a page with its players and a take in flight stays under 200 MB of it, so releasing (caches, a
// collection, free heap memory) starts at 210 MB and grows harder from 300 MB. It never kills
// the page, which may hold an unsaved take.
constexpr guint web_process_memory_limit_mb = 600;
constexpr double release_threshold = 0.35;
constexpr double strict_release_threshold = 0.5;
constexpr double memory_poll_seconds = 5;

WebKitMemoryPressureSettings* web_process_memory_budget() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, web_process_memory_limit_mb);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, release_threshold);
    webkit_memory_pressure_settings_set_strict_threshold(settings, strict_release_threshold);
    webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
    webkit_memory_pressure_settings_set_poll_interval(settings, memory_poll_seconds);
    return settings;
}

// Site data (local storage, permissions) persists in a hidden folder of the app's data
// folder: the media server never serves hidden paths, so the page cannot read it back.
GObjectPtr<WebKitWebContext> create_web_context(const PlatformFolders& folders, const std::filesystem::path& data_dir) {
    const std::string data_path = (data_dir / ".webview").string();
    const std::string cache_path = folders.web_cache_dir().string();
    g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_path.c_str(), "base-cache-directory", cache_path.c_str(), nullptr);
    g_autoptr(WebKitMemoryPressureSettings) memory = web_process_memory_budget();
    return GObjectPtr<WebKitWebContext>(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                                        data_manager, "memory-pressure-settings",
                                                                        memory, nullptr)));
}

}  // namespace

DesktopApp::DesktopApp(bool controlled_by_automation) : controlled_by_automation_(controlled_by_automation) {}

DesktopApp::~DesktopApp() {
    if (main_view_ != nullptr) g_signal_handlers_disconnect_by_data(main_view_, this);
    if (web_context_) g_signal_handlers_disconnect_by_data(web_context_.get(), this);
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
    // A closed window ends the take: its composition stops and its unsaved files go.
    if (works_on_data_folder_) core::discard_take_media(folders_, compositions_);
}

std::expected<DesktopApp::Launch, std::string> DesktopApp::create(bool controlled_by_automation) {
    // Checked here so that a missing display is a build failure of the app, reported like
    // any other, rather than GTK ending the process on its own terms later.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));

    std::unique_ptr<DesktopApp> app(new DesktopApp(controlled_by_automation));

    const auto data_dir = app->folders_.app_data_dir();
    if (!data_dir) return std::unexpected("could not resolve the app data folder: " + data_dir.error());

    // Taken before anything reads or writes the folder. A lock that cannot be taken at all (the
    // folder cannot be made, or its file system has no locks) must not keep the clinician out:
    // the app then runs as it did before there was a lock.
    auto lock = core::DataFolderLock::try_acquire(*data_dir);
    if (lock && !lock->has_value()) return DataFolderHeld{*data_dir};
    if (lock) app->data_folder_lock_.emplace(std::move(**lock));
    app->works_on_data_folder_ = true;
    // Unsaved files of an earlier run that did not end cleanly; no page can still want them.
    core::clear_working_media(app->folders_);
    // A restore that a crash cut short is finished before anything reads the workspace.
    transfer::recover_interrupted_restores(*data_dir);
    core::tidy_app_data_folder(*data_dir);

    auto server = MediaServer::start(app->folders_);
    if (!server) return std::unexpected(server.error());
    app->media_server_ = std::move(*server);
    app->app_scheme_ = std::make_unique<AppScheme>(
        app->documents_, core::app_content_security_policy({.script = embedded::module_script_hash(),
                                                            .media = app->media_server_->origin(),
                                                            .telemetry = config::telemetry_origin}));
    auto bridge_key = core::random_hex(bridge_key_bytes);
    if (!bridge_key) return std::unexpected("could not make the bridge key: " + bridge_key.error().message());
    app->bridge_ = std::make_unique<CommandBridge>(app->folders_, app->compositions_, app->transfers_,
                                                   std::move(*bridge_key), app->media_server_->base_url());

    auto application = register_primary_instance(*data_dir);
    if (!application) return std::unexpected(application.error());
    app->application_ = std::move(*application);
    install_default_window_icon();
    install_app_menu(app->application_.get());
    g_signal_connect(app->application_.get(), "activate", G_CALLBACK(&DesktopApp::on_activate), app.get());

    app->web_context_ = create_web_context(app->folders_, *data_dir);
    app->app_scheme_->register_on(app->web_context_.get());
    if (config::automation_allowed) {
        webkit_web_context_set_automation_allowed(app->web_context_.get(), TRUE);
        g_signal_connect(app->web_context_.get(), "automation-started",
                         G_CALLBACK(&DesktopApp::on_automation_started), app.get());
    }
    return app;
}

int DesktopApp::run() {
    // The program takes no command-line arguments: GTK sees none.
    return g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
}

// Every launch activates the primary instance: the first opens the window, a later one (handed
// over through the session bus) brings it forward, un-minimised.
void DesktopApp::on_activate(GApplication*, gpointer self) {
    WebKitWebView* view = static_cast<DesktopApp*>(self)->ensure_main_window();
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
}

WebKitWebView* DesktopApp::ensure_main_window() {
    if (main_view_ != nullptr) return main_view_;
    main_view_ = create_web_view(web_context_.get(), bridge_->content_manager(), controlled_by_automation_);
    GtkWidget* window = create_main_window(application_.get(), main_view_);
    g_object_add_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
    page_watchdog_ = std::make_unique<PageWatchdog>(GTK_WINDOW(window), main_view_);
    jobs_.report_to(main_view_);
    g_signal_connect(main_view_, "load-changed", G_CALLBACK(&DesktopApp::on_load_changed), this);
    webkit_web_view_load_uri(main_view_, std::string(core::app_entry_url).c_str());
    gtk_widget_show_all(window);
    return main_view_;
}

GtkWindow* DesktopApp::main_window() const {
    return main_view_ != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(main_view_))) : nullptr;
}

// A new document (a reload, or the watchdog bringing back a page that died) knows nothing of the
// jobs and the take of the one before: they end with it.
void DesktopApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_STARTED) return;
    auto* app = static_cast<DesktopApp*>(self);
    app->jobs_.cancel_all();
    core::discard_take_media(app->folders_, app->compositions_);
}

void DesktopApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::product_name);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&DesktopApp::on_create_web_view), self);
}

// The session drives the one main window rather than opening windows of its own.
WebKitWebView* DesktopApp::on_create_web_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<DesktopApp*>(self)->ensure_main_window();
}

}  // namespace parlivo::shell
