/*
 * Reports whether a test build was launched under WebKitWebDriver, judged by one environment
 * variable.
 */
#include "shell/automation.hpp"

#include <glib.h>

#include "shell/app_config.hpp"

namespace parlivo::shell {

bool started_by_webdriver() {
    return config::automation_allowed && g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

}  // namespace parlivo::shell
