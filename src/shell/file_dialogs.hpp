#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace parlivo::shell {

// The desktop's own dialogs for choosing a place on disk, modal to the window. Each answers
// through `chosen` on the main loop, with nothing when the clinician cancels.
//
// Dev builds can answer them without a person: when PARLIVO_TEST_DIALOG_ANSWER names a file,
// no dialog opens and the answer is the path that file holds (none when it is empty), so that
// end-to-end tests reach what lies behind a dialog. Release builds never look.
using ChosenPath = std::function<void(std::optional<std::filesystem::path>)>;

enum class FileDialog {
    export_folder,  // an existing folder to export into
    backup_file,    // a new file to back up into, offered under `suggested_name`
    restore_file,   // a backup file to restore
};

void ask_for_path(GtkWindow* parent, FileDialog dialog, const std::string& suggested_name, ChosenPath chosen);

}  // namespace parlivo::shell
