// Parlivo Desktop: builds the desktop shell and runs its event loop on the main thread, unless
// the app is already open on this data folder.
#include <sys/stat.h>

#include <iostream>
#include <variant>

#include "shell/already_open_message.hpp"
#include "shell/automation.hpp"
#include "shell/desktop_app.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_process_environment.hpp"

int main() {
    using namespace parlivo::shell;
    // Client data is health data: what the app and its web processes write is the user's alone.
    ::umask(077);
    set_web_process_environment();
    auto launch = DesktopApp::create(started_by_webdriver());
    if (!launch) {
        std::cerr << "error while running Parlivo Desktop: " << launch.error() << '\n';
        return 101;
    }
    if (const auto* held = std::get_if<DataFolderHeld>(&*launch)) {
        // The copy that holds the folder comes forward; one that cannot be reached is named.
        if (!activate_primary_instance(held->data_dir)) show_already_open_message();
        return 0;
    }
    return std::get<std::unique_ptr<DesktopApp>>(*launch)->run();
}
