#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <string>

#include "shell/gobject_ptr.hpp"

namespace parlivo::shell {

// The media server's listening socket on 127.0.0.1, owned here rather than by SoupServer, so
// that no local process can tie up the main loop or the app's descriptors:
//  - at most `max_connections` are open at once; one more is closed as soon as it is accepted;
//  - a connection must deliver its request head within `head_timeout`, and an upload body
//    must keep arriving, with no pause longer than `upload_idle_timeout`;
//  - when the process runs out of descriptors it stops accepting for a moment instead of being
//    woken again and again for a connection it cannot take.
// Accepted connections go to the SoupServer, which serves one request on a connection it did
// not accept itself: no connection idles between requests.
class LoopbackListener {
public:
    struct Limits {
        std::size_t max_connections;
        std::chrono::milliseconds head_timeout;
        std::chrono::milliseconds upload_idle_timeout;
    };

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    // Listens on an ephemeral loopback port; fails with the system's reason.
    [[nodiscard]] static std::expected<std::unique_ptr<LoopbackListener>, std::string> start(SoupServer* server,
                                                                                            Limits limits);

    [[nodiscard]] std::uint16_t port() const { return port_; }

    // The head of `message` is in. A request for a file is then served without a time limit
    // (a paused player may leave a response unread for long); an upload's body is timed.
    void head_received(SoupServerMessage* message, bool is_upload);

    // A piece of an upload body arrived.
    void body_progressed(SoupServerMessage* message);

    // Sends `response` (a whole HTTP response) in place of the server's answer, reading nothing
    // more of the request, and closes the connection. Called from the early handler, while the
    // server is still inside its read: the takeover happens on the next turn of the main loop.
    void answer_and_close(SoupServerMessage* message, std::string response);

    // Ends the connection of `message` at once, without another byte.
    void drop(SoupServerMessage* message);

private:
    struct Connection;

    LoopbackListener(SoupServer* server, GObjectPtr<GSocket> socket, std::uint16_t port, Limits limits);

    static gboolean on_incoming(GSocket* socket, GIOCondition condition, gpointer self);
    static gboolean on_resume_accepting(gpointer self);
    static gboolean on_deadline(gpointer connection);
    static void on_connection_finalized(gpointer connection, GObject* stream);

    void watch_for_connections();
    void accept_pending();
    void adopt(GObjectPtr<GSocket> socket);
    void arm(Connection& connection, std::chrono::milliseconds allowed);
    [[nodiscard]] Connection* connection_of(SoupServerMessage* message) const;
    void forget(Connection& connection);

    SoupServer* server_;
    GObjectPtr<GSocket> socket_;
    std::uint16_t port_;
    Limits limits_;
    GSource* accept_source_ = nullptr;
    guint resume_timer_ = 0;
    std::list<Connection> connections_;
};

}  // namespace parlivo::shell
