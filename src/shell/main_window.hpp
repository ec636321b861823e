#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace parlivo::shell {

// The window "main": "Parlivo Desktop", with the menu bar above a web view whose inner size
// starts at 1440 × 920, resizable without limits and placed by the system. The application
// owns it; closing it, the only window, ends the application.
[[nodiscard]] GtkWidget* create_main_window(GtkApplication* application, WebKitWebView* view);

}  // namespace parlivo::shell
