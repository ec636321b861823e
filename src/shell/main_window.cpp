#include "shell/main_window.hpp"

#include "shell/app_config.hpp"
#include "shell/app_menu.hpp"

namespace parlivo::shell {
namespace {

// WebDriver and window.close() ask the view to close; the window goes with it.
void on_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

GtkWidget* create_main_window(GtkApplication* application, WebKitWebView* view) {
    GtkWidget* window = gtk_application_window_new(application);
    gtk_widget_set_name(window, config::main_window_label);
    gtk_window_set_title(GTK_WINDOW(window), config::product_name);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);

    // The menu bar is placed by hand so its height can be added: the page, not the window
    // frame, gets the configured size.
    GtkWidget* menu_bar = gtk_menu_bar_new_from_model(gtk_application_get_menubar(application));
    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(layout), menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout);

    gtk_widget_show_all(layout);  // hidden menu items would measure as nothing
    int menu_height = 0;
    gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
    gtk_window_set_default_size(GTK_WINDOW(window), config::main_window_width,
                                config::main_window_height + menu_height);

    add_window_actions(GTK_APPLICATION_WINDOW(window), view);
    g_signal_connect_object(view, "close", G_CALLBACK(on_close), window, static_cast<GConnectFlags>(0));
    return window;
}

}  // namespace parlivo::shell
