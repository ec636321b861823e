#pragma once

#include <gtk/gtk.h>

namespace parlivo::shell {

// Gives every window of the app the compiled-in 32 × 32 RGBA icon (icons/32x32.png).
void install_default_window_icon();

}  // namespace parlivo::shell
