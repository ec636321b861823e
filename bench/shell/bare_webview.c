/* Reference for the start-up and memory benchmarks: a bare WebKitGTK 4.1 window of the same
 * size showing a trivial page whose script reports to the same harness as the app's page, and
 * one line of text, so that the page's first content on screen can be seen too. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>bare</title>"
    "<script>fetch('http://127.0.0.1:47913/ready', {method: 'POST', headers: {'content-type': 'text/plain'},"
    " body: JSON.stringify({mediaBase: null})});</script></head><body><div id=\"root\">Ready</div></body></html>";

static void on_activate(GtkApplication *application, gpointer user_data) {
    (void)user_data;
    GtkWidget *window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 920);
    GtkWidget *view = webkit_web_view_new();
    /* Same rendering policy as the app, so the comparison shows only what the shell adds. */
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "http://localhost/");
    gtk_widget_show_all(window);
}

int main(void) {
    GtkApplication *application = gtk_application_new("app.parlivo.bench.bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), NULL);
    int status = g_application_run(G_APPLICATION(application), 0, NULL);
    g_object_unref(application);
    return status;
}
