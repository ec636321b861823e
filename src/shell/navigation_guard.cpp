/*
 * Installs a decide-policy handler on a web view and unsets the view as a drop target. The handler
 * lets a navigation through only when its URI is an app URL, ignores every new-window request, and
 * leaves responses to WebKit.
 */
#include "shell/navigation_guard.hpp"

#include "core/app_documents.hpp"

namespace parlivo::shell {
namespace {

// Returning TRUE tells WebKit this handler decided; FALSE for responses lets WebKit's own default
// decide them.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // A request with no URI is refused like any foreign one.
            if (uri != nullptr && core::is_app_url(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            break;
    }
    return FALSE;
}

}  // namespace

void confine_to_app(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    // A drop would hand the page a file's content or navigate to it.
    gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace parlivo::shell
