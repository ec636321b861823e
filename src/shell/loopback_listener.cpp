#include "shell/loopback_listener.hpp"

#include <utility>

namespace parlivo::shell {
namespace {

constexpr const char* connection_key = "parlivo-connection";

// Connections taken per wake-up before other sources get their turn.
constexpr int accepts_per_wakeup = 64;

// How long accepting rests after the system refused a descriptor or other resource.
constexpr guint accept_rest_ms = 200;

constexpr int listen_backlog = 256;

// How long a refused connection stays open after its answer, so that the client can read it.
constexpr guint close_delay_ms = 1000;

std::chrono::milliseconds since(gint64 monotonic_us) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(g_get_monotonic_time() - monotonic_us));
}

// A message whose connection is taken over, with what to send before it closes.
struct Takeover {
    GObjectPtr<SoupServerMessage> message;
    std::string response;
};

gboolean close_stream(gpointer stream) {
    GObjectPtr<GIOStream> owned(static_cast<GIOStream*>(stream));
    g_io_stream_close(owned.get(), nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

gboolean on_take_over(gpointer data) {
    std::unique_ptr<Takeover> takeover(static_cast<Takeover*>(data));
    // The server lets go of the connection; from here on it is ours alone.
    GObjectPtr<GIOStream> stream(soup_server_message_steal_connection(takeover->message.get()));
    if (stream == nullptr) return G_SOURCE_REMOVE;
    GOutputStream* output = g_io_stream_get_output_stream(stream.get());
    // One try without waiting: the answer is small, and a client that does not read it is
    // not worth holding the connection for.
    if (!takeover->response.empty()) {
        g_pollable_output_stream_write_nonblocking(G_POLLABLE_OUTPUT_STREAM(output), takeover->response.data(),
                                                   takeover->response.size(), nullptr, nullptr);
    }
    // The answer goes out with an end of stream, but the connection closes only a moment later:
    // closed now, with a body still arriving, it would be reset, and the reset can destroy the
    // answer before the client reads it. What arrives meanwhile stays in the kernel's buffer.
    if (G_IS_SOCKET_CONNECTION(stream.get())) {
        g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream.get())), FALSE, TRUE, nullptr);
    }
    g_timeout_add(close_delay_ms, &close_stream, stream.release());
    return G_SOURCE_REMOVE;
}

}  // namespace

struct LoopbackListener::Connection {
    LoopbackListener* owner;
    GSocket* socket;                    // belongs to `stream`
    GObject* stream;                    // watched, not held: the server owns it
    GObjectPtr<GSocketAddress> remote;  // the server hands this object back with each message
    gint64 last_progress_us = 0;
    std::chrono::milliseconds allowed{0};  // zero: no time limit
    guint timer = 0;
};

LoopbackListener::LoopbackListener(SoupServer* server, GObjectPtr<GSocket> socket, std::uint16_t port, Limits limits)
    : server_(server), socket_(std::move(socket)), port_(port), limits_(limits) {
    watch_for_connections();
}

LoopbackListener::~LoopbackListener() {
    if (accept_source_ != nullptr) {
        g_source_destroy(accept_source_);
        g_source_unref(accept_source_);
    }
    if (resume_timer_ != 0) g_source_remove(resume_timer_);
    g_socket_close(socket_.get(), nullptr);
    // Connections may outlive the listener inside the server; they must not call back.
    while (!connections_.empty()) {
        Connection& connection = connections_.front();
        g_object_weak_unref(connection.stream, &LoopbackListener::on_connection_finalized, &connection);
        forget(connection);
    }
}

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::start(SoupServer* server,
                                                                                      Limits limits) {
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error));
    if (!socket) return std::unexpected(std::string(error->message));
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
    // accept() must answer "nothing pending" rather than wait: it runs on the main loop.
    g_socket_set_blocking(socket.get(), FALSE);
    g_socket_set_listen_backlog(socket.get(), listen_backlog);
    if (!g_socket_bind(socket.get(), address, FALSE, &error) || !g_socket_listen(socket.get(), &error)) {
        return std::unexpected(std::string(error->message));
    }
    g_autoptr(GSocketAddress) bound = g_socket_get_local_address(socket.get(), &error);
    if (bound == nullptr) return std::unexpected(std::string(error->message));
    const std::uint16_t port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(server, std::move(socket), port, limits));
}

void LoopbackListener::watch_for_connections() {
    accept_source_ = g_socket_create_source(socket_.get(), G_IO_IN, nullptr);
    g_source_set_callback(accept_source_, G_SOURCE_FUNC(&LoopbackListener::on_incoming), this, nullptr);
    g_source_attach(accept_source_, nullptr);
}

gboolean LoopbackListener::on_incoming(GSocket*, GIOCondition, gpointer self) {
    static_cast<LoopbackListener*>(self)->accept_pending();
    return G_SOURCE_CONTINUE;
}

gboolean LoopbackListener::on_resume_accepting(gpointer self) {
    auto* listener = static_cast<LoopbackListener*>(self);
    listener->resume_timer_ = 0;
    listener->watch_for_connections();
    return G_SOURCE_REMOVE;
}

void LoopbackListener::accept_pending() {
    for (int taken = 0; taken < accepts_per_wakeup; ++taken) {
        g_autoptr(GError) error = nullptr;
        GObjectPtr<GSocket> socket(g_socket_accept(socket_.get(), nullptr, &error));
        if (socket) {
            adopt(std::move(socket));
            continue;
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return;
        // Out of descriptors (or another resource): the pending connection stays queued and
        // the socket stays readable, so watching it now would wake this loop without end.
        g_source_destroy(accept_source_);
        g_source_unref(accept_source_);
        accept_source_ = nullptr;
        resume_timer_ = g_timeout_add(accept_rest_ms, &LoopbackListener::on_resume_accepting, this);
        return;
    }
}

void LoopbackListener::adopt(GObjectPtr<GSocket> socket) {
    GObjectPtr<GSocketAddress> local(g_socket_get_local_address(socket.get(), nullptr));
    GObjectPtr<GSocketAddress> remote(g_socket_get_remote_address(socket.get(), nullptr));
    if (connections_.size() >= limits_.max_connections || !local || !remote) {
        g_socket_close(socket.get(), nullptr);
        return;
    }
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket.get());
    Connection& connection = connections_.emplace_back(Connection{this, socket.get(), G_OBJECT(stream), std::move(remote)});
    g_object_set_data(G_OBJECT(connection.remote.get()), connection_key, &connection);
    g_object_weak_ref(connection.stream, &LoopbackListener::on_connection_finalized, &connection);
    arm(connection, limits_.head_timeout);
    // The server may read and answer a request already waiting, and even let go of the
    // connection, before this returns: `connection` is not touched afterwards.
    soup_server_accept_iostream(server_, G_IO_STREAM(stream), local.get(), connection.remote.get(), nullptr);
    g_object_unref(stream);
}

void LoopbackListener::arm(Connection& connection, std::chrono::milliseconds allowed) {
    if (connection.timer != 0) g_source_remove(connection.timer);
    connection.timer = 0;
    connection.allowed = allowed;
    connection.last_progress_us = g_get_monotonic_time();
    if (allowed.count() > 0) {
        connection.timer = g_timeout_add(static_cast<guint>(allowed.count()), &LoopbackListener::on_deadline, &connection);
    }
}

gboolean LoopbackListener::on_deadline(gpointer data) {
    auto& connection = *static_cast<Connection*>(data);
    connection.timer = 0;
    const auto quiet = since(connection.last_progress_us);
    if (quiet < connection.allowed) {
        const auto left = connection.allowed - quiet;
        connection.timer = g_timeout_add(static_cast<guint>(left.count()) + 1, &LoopbackListener::on_deadline, &connection);
        return G_SOURCE_REMOVE;
    }
    // The server is waiting to read: ending both directions wakes it with an end of input,
    // and it lets go of the connection.
    g_socket_shutdown(connection.socket, TRUE, TRUE, nullptr);
    return G_SOURCE_REMOVE;
}

void LoopbackListener::on_connection_finalized(gpointer data, GObject*) {
    auto& connection = *static_cast<Connection*>(data);
    connection.owner->forget(connection);
}

void LoopbackListener::forget(Connection& connection) {
    if (connection.timer != 0) g_source_remove(connection.timer);
    g_object_set_data(G_OBJECT(connection.remote.get()), connection_key, nullptr);
    connections_.remove_if([&](const Connection& c) { return &c == &connection; });
}

LoopbackListener::Connection* LoopbackListener::connection_of(SoupServerMessage* message) const {
    GSocketAddress* remote = soup_server_message_get_remote_address(message);
    if (remote == nullptr) return nullptr;
    return static_cast<Connection*>(g_object_get_data(G_OBJECT(remote), connection_key));
}

void LoopbackListener::head_received(SoupServerMessage* message, bool is_upload) {
    if (Connection* connection = connection_of(message)) {
        arm(*connection, is_upload ? limits_.upload_idle_timeout : std::chrono::milliseconds(0));
    }
}

void LoopbackListener::body_progressed(SoupServerMessage* message) {
    if (Connection* connection = connection_of(message)) connection->last_progress_us = g_get_monotonic_time();
}

void LoopbackListener::answer_and_close(SoupServerMessage* message, std::string response) {
    soup_server_message_pause(message);
    auto* takeover = new Takeover{GObjectPtr<SoupServerMessage>(SOUP_SERVER_MESSAGE(g_object_ref(message))),
                                  std::move(response)};
    g_idle_add(&on_take_over, takeover);
}

void LoopbackListener::drop(SoupServerMessage* message) { answer_and_close(message, {}); }

}  // namespace parlivo::shell
