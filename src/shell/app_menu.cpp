/*
 * Builds the application's menubar, its keyboard accelerators and the actions they fire.
 * install_app_menu registers the app-wide about, hide and quit actions on the GtkApplication and
 * binds every shortcut, including those that name win. actions. add_window_actions then registers
 * those win. actions on a window and stores its web view on the window under "parlivo-web-view",
 * where the editing handlers read it back. Menu items and shortcuts refer to actions only by name,
 * so a window's items and shortcuts act only after add_window_actions has run on it.
 */
#include "shell/app_menu.hpp"

#include <array>

#include "shell/app_config.hpp"

namespace parlivo::shell {
namespace {

// One action and its accelerators in the null-terminated form GTK reads, so at most two
// accelerators fit in the three slots.
struct Shortcut {
    const char* action;
    std::array<const char*, 3> accelerators;
};

// win.redo carries two bindings, Primary+Shift+Z and Primary+Y; every other action carries one.
constexpr std::array shortcuts{
    Shortcut{"app.quit", {"<Primary>q", nullptr}},
    Shortcut{"app.hide", {"<Primary>h", nullptr}},
    Shortcut{"win.close", {"<Primary>w", nullptr}},
    Shortcut{"win.undo", {"<Primary>z", nullptr}},
    Shortcut{"win.redo", {"<Primary><Shift>z", "<Primary>y", nullptr}},
    Shortcut{"win.cut", {"<Primary>x", nullptr}},
    Shortcut{"win.copy", {"<Primary>c", nullptr}},
    Shortcut{"win.paste", {"<Primary>v", nullptr}},
    Shortcut{"win.select-all", {"<Primary>a", nullptr}},
    Shortcut{"win.fullscreen", {"F11", nullptr}},
    Shortcut{"win.minimize", {"<Primary>m", nullptr}},
};

// Shows GTK's about dialog over the active window, if any; the property list must end with
// nullptr.
void on_about(GSimpleAction*, GVariant*, gpointer application) {
    gtk_show_about_dialog(gtk_application_get_active_window(GTK_APPLICATION(application)),  //
                          "program-name", config::product_name,                              //
                          "version", config::version,                                        //
                          "comments", config::description,                                   //
                          nullptr);
}

// Hiding the app means iconifying its window: the desktop offers no app-wide hide.
void on_hide(GSimpleAction*, GVariant*, gpointer application) {
    // Does nothing when no window is active.
    if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application))) {
        gtk_window_iconify(window);
    }
}

// Quits the application, which ends its main loop.
void on_quit(GSimpleAction*, GVariant*, gpointer application) {
    g_application_quit(G_APPLICATION(application));
}

// Reads back the web view that add_window_actions stored on the window under the same key.
WebKitWebView* view_of(gpointer window) {
    return WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(window), "parlivo-web-view"));
}

// One handler is instantiated per editing command, with the command string fixed at compile time
// as the template argument.
template <const char* Command>
void on_editing_command(GSimpleAction*, GVariant*, gpointer window) {
    webkit_web_view_execute_editing_command(view_of(window), Command);
}

void on_close(GSimpleAction*, GVariant*, gpointer window) {
    gtk_window_close(GTK_WINDOW(window));
}

void on_minimize(GSimpleAction*, GVariant*, gpointer window) {
    gtk_window_iconify(GTK_WINDOW(window));
}

// A maximized window is restored; any other window is maximized.
void on_maximize(GSimpleAction*, GVariant*, gpointer window) {
    if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        gtk_window_unmaximize(GTK_WINDOW(window));
    } else {
        gtk_window_maximize(GTK_WINDOW(window));
    }
}

// Fullscreen is a stateful boolean action whose state starts as "false". The new state is the
// opposite of the stored one, and it is stored only after the window has been asked to change.
void on_fullscreen(GSimpleAction* action, GVariant*, gpointer window) {
    // g_action_get_state returns a new reference, which g_autoptr releases.
    g_autoptr(GVariant) state = g_action_get_state(G_ACTION(action));
    const bool entering = !g_variant_get_boolean(state);
    if (entering) {
        gtk_window_fullscreen(GTK_WINDOW(window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(window));
    }
    g_simple_action_set_state(action, g_variant_new_boolean(entering));
}

// Named arrays, because a const char* template parameter cannot take a string literal directly.
constexpr char undo_command[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char redo_command[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char cut_command[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char copy_command[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char paste_command[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char select_all_command[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

// Appends each section to a new menu, then drops the caller's reference to the section, since the
// menu now keeps it alive. The submenu is appended to the menubar and returned still holding the
// caller's reference.
GMenu* submenu_of_sections(GMenu* menubar, const char* label, std::initializer_list<GMenu*> sections) {
    GMenu* menu = g_menu_new();
    for (GMenu* section : sections) {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
    // The menubar takes its own reference to the submenu, so callers can release the returned one
    // at once.
    g_menu_append_submenu(menubar, label, G_MENU_MODEL(menu));
    return menu;
}

// Returns a new menu, owned by the caller, holding one item per label and action pair.
GMenu* section(std::initializer_list<std::pair<const char*, const char*>> items) {
    GMenu* menu = g_menu_new();
    for (const auto& [label, action] : items) g_menu_append(menu, label, action);
    return menu;
}

}  // namespace

void install_app_menu(GtkApplication* application) {
    // The user data passed with these entries is the application, which each app-level handler
    // casts back.
    static const GActionEntry app_actions[] = {
        {"about", on_about, nullptr, nullptr, nullptr, {}},
        {"hide", on_hide, nullptr, nullptr, nullptr, {}},
        {"quit", on_quit, nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), app_actions, G_N_ELEMENTS(app_actions), application);
    // Accelerators for win. actions are bound here as well, before any window exists; they take
    // effect on each window once its actions are added.
    for (const Shortcut& shortcut : shortcuts) {
        gtk_application_set_accels_for_action(application, shortcut.action, shortcut.accelerators.data());
    }

    // g_autoptr releases this function's reference after set_menubar, which keeps its own.
    g_autoptr(GMenu) menubar = g_menu_new();
    g_object_unref(submenu_of_sections(menubar, config::product_name,
                                       {section({{"About Parlivo Desktop", "app.about"}}),
                                        section({{"Hide Parlivo Desktop", "app.hide"}}),
                                        section({{"Quit Parlivo Desktop", "app.quit"}})}));
    g_object_unref(submenu_of_sections(menubar, "File", {section({{"Close Window", "win.close"}})}));
    g_object_unref(submenu_of_sections(
        menubar, "Edit",
        {section({{"Undo", "win.undo"}, {"Redo", "win.redo"}}),
         section({{"Cut", "win.cut"}, {"Copy", "win.copy"}, {"Paste", "win.paste"}, {"Select All", "win.select-all"}})}));
    g_object_unref(submenu_of_sections(menubar, "View", {section({{"Full Screen", "win.fullscreen"}})}));
    g_object_unref(submenu_of_sections(menubar, "Window",
                                       {section({{"Minimize", "win.minimize"}, {"Maximize", "win.maximize"}}),
                                        section({{"Close Window", "win.close"}})}));
    // Help gets a submenu with no sections, so it stays empty.
    g_object_unref(submenu_of_sections(menubar, "Help", {}));
    gtk_application_set_menubar(application, G_MENU_MODEL(menubar));
}

// The user data for these entries is the window, so every win. handler receives the window.
void add_window_actions(GtkApplicationWindow* window, WebKitWebView* view) {
    static const GActionEntry window_actions[] = {
        {"close", on_close, nullptr, nullptr, nullptr, {}},
        {"undo", on_editing_command<undo_command>, nullptr, nullptr, nullptr, {}},
        {"redo", on_editing_command<redo_command>, nullptr, nullptr, nullptr, {}},
        {"cut", on_editing_command<cut_command>, nullptr, nullptr, nullptr, {}},
        {"copy", on_editing_command<copy_command>, nullptr, nullptr, nullptr, {}},
        {"paste", on_editing_command<paste_command>, nullptr, nullptr, nullptr, {}},
        {"select-all", on_editing_command<select_all_command>, nullptr, nullptr, nullptr, {}},
        {"fullscreen", on_fullscreen, nullptr, "false", nullptr, {}},
        {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
        {"maximize", on_maximize, nullptr, nullptr, nullptr, {}},
    };
    // Attached before the actions are added, so view_of finds the view whenever an editing action
    // fires.
    g_object_set_data(G_OBJECT(window), "parlivo-web-view", view);
    g_action_map_add_action_entries(G_ACTION_MAP(window), window_actions, G_N_ELEMENTS(window_actions), window);
}

}  // namespace parlivo::shell
