#pragma once

namespace parlivo::shell {

// Whether WebKitWebDriver started this process to drive it. Only test builds look: WebDriver
// launches the app with WebKit's own WEBKIT_INSPECTOR_SERVER set, the address through which
// its session connects. Release builds never hand the window to automation.
[[nodiscard]] bool started_by_webdriver();

}  // namespace parlivo::shell
