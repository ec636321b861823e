#pragma once

#include <webkit2/webkit2.h>

namespace parlivo::shell {

// Keeps the view on the app: it navigates, in any frame, only to the app's own origin, opens
// no windows, and takes no files or links dropped onto it. Refused navigations are dropped;
// the interface has no links that lead elsewhere.
void confine_to_app(WebKitWebView* view);

}  // namespace parlivo::shell
