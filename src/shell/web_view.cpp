/*
 * Builds the main web view from a caller-given context and content manager. Settings come from
 * create_settings, and test builds with automation allowed also get mock capture devices and
 * developer extras. Only media and device-info permission requests are granted, and confine_to_app
 * keeps navigation on the app's documents.
 */
#include "shell/web_view.hpp"

#include "shell/app_config.hpp"
#include "shell/navigation_guard.hpp"

namespace parlivo::shell {
namespace {

// Returning TRUE marks the request as decided here, so WebKit shows no prompt of its own.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Camera, microphone and the device list that names them are what recording needs;
    // anything else (notifications, location, …) is refused.
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

WebKitSettings* create_settings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mediasource(settings, TRUE);
    // Mock devices are tied to the same automation_allowed flag as developer extras, so release
    // builds get neither.
    webkit_settings_set_enable_mock_capture_devices(settings, config::automation_allowed);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, config::automation_allowed);
    return settings;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content_manager,
                               bool controlled_by_automation) {
    // g_autoptr drops the local reference at scope end, after the view has been given the
    // settings.
    g_autoptr(WebKitSettings) settings = create_settings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                    //
                                              "web-context", context,                                   //
                                              "user-content-manager", content_manager,                  //
                                              "settings", settings,                                     //
                                              "is-controlled-by-automation", controlled_by_automation,  //
                                              nullptr));
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    // The navigation guard is installed before the view is returned, so no load can happen without
    // it.
    confine_to_app(view);
    return view;
}

}  // namespace parlivo::shell
