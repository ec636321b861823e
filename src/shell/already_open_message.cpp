/*
 * Shows a modal native info dialog with no parent window, telling the user another copy holds the
 * client list, and blocks until it is dismissed.
 */
#include "shell/already_open_message.hpp"

#include <gtk/gtk.h>

#include "shell/window_icon.hpp"

namespace parlivo::shell {

void show_already_open_message() {
    install_default_window_icon();
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                               "Parlivo Desktop is already open on this computer.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             "Carry on in its window: only one window at a time can work "
                                             "with the client list.");
    gtk_window_set_title(GTK_WINDOW(dialog), "Parlivo Desktop is already open");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
    // gtk_dialog_run spins a nested main loop until the user answers, so this returns only once
    // the dialog is closed, and only then is it destroyed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace parlivo::shell
