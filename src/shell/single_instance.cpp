#include "shell/single_instance.hpp"

#include <vector>

#include "shell/app_config.hpp"

namespace parlivo::shell {
namespace fs = std::filesystem;
namespace {

// The data folder a primary instance holds, so that a later launch can tell whether the
// instance it reaches on the bus is the one on its own data folder.
constexpr const char* data_folder_action = "data-folder";

// How often the instance has been activated; test builds only, where a test watches a later
// launch hand over.
constexpr const char* activation_count_action = "activation-count";

// Its state is a fact the instance publishes, not a setting: requests to change it are ignored.
void add_published_state(GtkApplication* application, const char* name, GVariant* state) {
    g_autoptr(GSimpleAction) action = g_simple_action_new_stateful(name, nullptr, state);
    g_signal_connect(action, "change-state", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {}), nullptr);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
}

void on_activate_count(GApplication* application, gpointer) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application), activation_count_action);
    g_autoptr(GVariant) count = g_action_get_state(action);
    g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_uint32(g_variant_get_uint32(count) + 1));
}

// A path as the bytes the file system knows, which need not be UTF-8.
GVariant* path_variant(const fs::path& path) { return g_variant_new_bytestring(path.c_str()); }

bool id_held_on_session_bus() {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", config::application_id), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    gboolean held = FALSE;
    if (reply != nullptr) g_variant_get(reply, "(b)", &held);
    return held;
}

}  // namespace

std::expected<GObjectPtr<GtkApplication>, std::string> register_primary_instance(const fs::path& data_dir) {
    // Unique when the id is free; a copy on another data folder that holds it is left alone (a
    // unique registration would make this one its remote). Should the id be taken in between,
    // or the bus refuse, the second attempt runs on its own.
    std::vector<GApplicationFlags> attempts{G_APPLICATION_NON_UNIQUE};
    if (!id_held_on_session_bus()) attempts.insert(attempts.begin(), G_APPLICATION_DEFAULT_FLAGS);
    g_autoptr(GError) error = nullptr;
    for (const GApplicationFlags flags : attempts) {
        g_clear_error(&error);
        GObjectPtr<GtkApplication> application(gtk_application_new(config::application_id, flags));
        add_published_state(application.get(), data_folder_action, path_variant(data_dir));
        if (config::automation_allowed) {
            add_published_state(application.get(), activation_count_action, g_variant_new_uint32(0));
            g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate_count), nullptr);
        }
        if (g_application_register(G_APPLICATION(application.get()), nullptr, &error) &&
            !g_application_get_is_remote(G_APPLICATION(application.get()))) {
            return application;
        }
    }
    return std::unexpected(std::string("could not register the application: ") + error->message);
}

bool activate_primary_instance(const fs::path& data_dir) {
    // A launcher never becomes the primary instance itself; without a bus it stays local.
    GObjectPtr<GtkApplication> launcher(gtk_application_new(config::application_id, G_APPLICATION_IS_LAUNCHER));
    GApplication* application = G_APPLICATION(launcher.get());
    if (!g_application_register(application, nullptr, nullptr) || !g_application_get_is_remote(application)) {
        return false;
    }
    g_autoptr(GVariant) held = g_action_group_get_action_state(G_ACTION_GROUP(application), data_folder_action);
    if (held == nullptr || !g_variant_is_of_type(held, G_VARIANT_TYPE_BYTESTRING)) return false;
    std::error_code error;
    if (!fs::equivalent(g_variant_get_bytestring(held), data_dir, error)) return false;
    // Running a remote instance activates the primary one, waits until the message has left,
    // and leaves the bus.
    return g_application_run(application, 0, nullptr) == 0;
}

}  // namespace parlivo::shell
