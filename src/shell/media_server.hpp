#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/app_folders.hpp"
#include "core/media_request.hpp"
#include "core/media_scope.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/loopback_listener.hpp"

namespace parlivo::shell {

// Serves local media to the web view over HTTP on loopback, since its media player cannot
// read from a custom scheme. URLs look like http://127.0.0.1:<port>/<token>/<path>, with the
// whole absolute path percent-encoded as one component and a fresh random token per run.
// Every request is judged by its head before a byte of its body is read: one without this
// run's Host and token, or with a body where none belongs, is answered at once and closed.
// Runs on the main loop and streams files chunk by chunk. The page saves client media through
// the same server: see media_upload.hpp.
class MediaServer {
public:
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;
    ~MediaServer();

    // Listens on an ephemeral loopback port; fails with the system's reason.
    [[nodiscard]] static std::expected<std::unique_ptr<MediaServer>, std::string> start(const core::AppFolders& folders);

    // "http://127.0.0.1:<port>": the origin the page's policy allows media from.
    [[nodiscard]] const std::string& origin() const { return origin_; }

    // "http://127.0.0.1:<port>/<token>/": the percent-encoded path follows directly.
    [[nodiscard]] const std::string& base_url() const { return base_url_; }

private:
    MediaServer(const core::AppFolders& folders, GObjectPtr<SoupServer> server, std::unique_ptr<LoopbackListener> listener,
                std::string token);

    static void on_request_head(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                                gpointer self);
    static void on_request(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                           gpointer self);
    static void on_upload_chunk(SoupServerMessage* message, GBytes* chunk, gpointer self);

    [[nodiscard]] std::expected<core::AdmittedMediaRequest, core::MediaRequestRefusal> screen(SoupServerMessage* message) const;
    void answer(SoupServerMessage* message);
    void answer_read(SoupServerMessage* message, std::string_view encoded_path);
    [[nodiscard]] std::expected<core::MediaScope, std::string> current_scope() const;

    const core::AppFolders& folders_;
    GObjectPtr<SoupServer> server_;
    std::unique_ptr<LoopbackListener> listener_;
    std::string token_;
    std::string authority_;
    std::string origin_;
    std::string base_url_;
};

}  // namespace parlivo::shell
