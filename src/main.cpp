// Parlivo Desktop: builds the desktop shell and runs its event loop on the main thread.
#include <iostream>

#include "shell/automation.hpp"
#include "shell/desktop_app.hpp"

int main() {
    auto app = parlivo::shell::DesktopApp::create(parlivo::shell::started_by_webdriver());
    if (!app) {
        std::cerr << "error while running Parlivo Desktop: " << app.error() << '\n';
        return 101;
    }
    return (*app)->run();
}
