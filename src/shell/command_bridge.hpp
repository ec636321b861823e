#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/app_folders.hpp"
#include "core/app_state_file.hpp"
#include "core/composition_jobs.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/workspace_transfers.hpp"

namespace parlivo::shell {

// The page's only way to the native side, open only to the app's own page in its main frame.
// Before any page script runs in such a document it installs
//   window.__PARLIVO_SHELL__ = { invoke(name, args) → Promise, convertFileSrc(path) → string,
//                                uploadMedia({patientId, levelId, kind, mimeType}, body) → Promise,
//                                uploadWorkingMedia(body) → Promise }
// and hands every invoke to the command dispatcher through a script message handler with
// reply, or, for export, backup and restore, to the transfers, which answer once their dialog
// has. Frames and documents of other origins get no bridge, and the handler, which every frame
// can see, refuses any message without the run's random key that only the bridge knows. A name
// neither the dispatcher nor the transfers know is rejected with a text naming it.
class CommandBridge {
public:
    // `key`: random and fresh each run.
    CommandBridge(const core::AppFolders& folders, core::CompositionJobs& compositions, WorkspaceTransfers& transfers,
                  std::string key, const std::string& media_base_url);
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;
    ~CommandBridge();

    [[nodiscard]] WebKitUserContentManager* content_manager() const { return content_manager_.get(); }

private:
    static gboolean on_script_message_with_reply_received(WebKitUserContentManager* manager, JSCValue* message,
                                                          WebKitScriptMessageReply* reply, gpointer self);
    void answer(JSCValue* message, WebKitScriptMessageReply* reply);

    const core::AppFolders& folders_;
    core::CompositionJobs& compositions_;
    WorkspaceTransfers& transfers_;
    std::string key_;
    core::AppStateGuard state_guard_;
    GObjectPtr<WebKitUserContentManager> content_manager_;
};

}  // namespace parlivo::shell
