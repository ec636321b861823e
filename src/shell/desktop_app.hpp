#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/data_folder_lock.hpp"

#include "embedded/document_table.hpp"
#include "shell/app_scheme.hpp"
#include "shell/background_jobs.hpp"
#include "shell/command_bridge.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/media_server.hpp"
#include "shell/page_watchdog.hpp"
#include "shell/platform_folders.hpp"
#include "shell/take_compositions.hpp"
#include "shell/workspace_transfers.hpp"

namespace parlivo::shell {

// Another process holds the app data folder: this launch must neither read nor write it.
struct DataFolderHeld {
    std::filesystem::path data_dir;
};

// The whole desktop application: GTK application, web context with its schemes, media
// server, bridge and the main window. Everything runs on the main thread.
class DesktopApp {
public:
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;
    ~DesktopApp();

    using Launch = std::variant<std::unique_ptr<DesktopApp>, DataFolderHeld>;

    // Takes the app data folder and builds everything the window needs; fails with the cause
    // when a part cannot be set up. When another process holds the folder, nothing is built.
    // `controlled_by_automation` hands the window to a WebDriver session (test builds only).
    [[nodiscard]] static std::expected<Launch, std::string> create(bool controlled_by_automation);

    // Runs the event loop until the window closes or Quit; returns the exit status.
    int run();

private:
    explicit DesktopApp(bool controlled_by_automation);

    static void on_activate(GApplication* application, gpointer self);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    WebKitWebView* ensure_main_window();
    // The window the page lives in, once there is one: the parent of the file dialogs.
    [[nodiscard]] GtkWindow* main_window() const;

    bool controlled_by_automation_;
    std::optional<core::DataFolderLock> data_folder_lock_;
    bool works_on_data_folder_ = false;  // false when another process holds it
    PlatformFolders folders_;
    embedded::EmbeddedDocuments documents_;
    std::unique_ptr<AppScheme> app_scheme_;
    std::unique_ptr<MediaServer> media_server_;
    // Before the bridge, which hands the take's commands to them, and after the folders.
    BackgroundJobs jobs_;
    TakeCompositions compositions_{jobs_};
    WorkspaceTransfers transfers_{folders_, jobs_, [this] { return main_window(); }};
    std::unique_ptr<CommandBridge> bridge_;
    GObjectPtr<GtkApplication> application_;
    GObjectPtr<WebKitWebContext> web_context_;
    WebKitWebView* main_view_ = nullptr;  // owned by the main window
    std::unique_ptr<PageWatchdog> page_watchdog_;
};

}  // namespace parlivo::shell
