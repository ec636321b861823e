#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace parlivo::shell {

// The standard menu: the product menu (About, Hide, Quit), File (Close Window), Edit (Undo,
// Redo, Cut, Copy, Paste, Select All on the web view's editing commands), View (Full Screen),
// Window (Minimize, Maximize, Close Window) and an empty Help, with the usual shortcuts.
// Services and Hide Others have no counterpart on this desktop and are left out. There are
// no zoom shortcuts: WebKitGTK brings none and this menu adds none.
void install_app_menu(GtkApplication* application);

// The window's own actions behind the File, Edit, View and Window items.
void add_window_actions(GtkApplicationWindow* window, WebKitWebView* view);

}  // namespace parlivo::shell
