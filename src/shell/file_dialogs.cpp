/*
 * Shows the desktop's file chooser for export, backup or restore, and hands the chosen path to a
 * callback on the main loop. In builds that allow automation, a file named by the test variable
 * replaces the dialog, and its answer is delivered from an idle callback. Otherwise a DialogCall
 * owns the dialog and the callback until the response signal arrives. That signal reads the
 * filename only on accept, disconnects itself, and calls back once with the path or with nothing.
 */
#include "shell/file_dialogs.hpp"

#include <glib.h>

#include "shell/app_config.hpp"
#include "shell/gobject_ptr.hpp"

namespace parlivo::shell {
namespace {

constexpr const char* test_answer_variable = "PARLIVO_TEST_DIALOG_ANSWER";

// Dev builds only: the answer a test left for the next dialog, if it left one.
std::optional<std::optional<std::filesystem::path>> test_answer() {
    // The outer nullopt means a real dialog must open; an inner empty optional means the test
    // answered "cancelled".
    if (!config::automation_allowed) return std::nullopt;
    const char* answer_file = g_getenv(test_answer_variable);
    if (answer_file == nullptr) return std::nullopt;
    g_autofree char* content = nullptr;
    // An unreadable answer file counts as a cancel, like an empty one, so the test still gets an
    // answer instead of a dialog.
    if (!g_file_get_contents(answer_file, &content, nullptr, nullptr)) return std::optional<std::filesystem::path>();
    std::string path = g_strstrip(content);
    if (path.empty()) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::move(path));
}

// Owned by the idle source, whose destroy notify deletes it after its single run.
struct TestAnswer {
    ChosenPath chosen;
    std::optional<std::filesystem::path> path;
};

struct DialogCall {
    GObjectPtr<GtkFileChooserNative> dialog;
    ChosenPath chosen;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    // Takes back ownership of the DialogCall made in ask_for_path; when it goes out of scope the
    // dialog's reference is dropped.
    std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        g_autofree char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (chosen != nullptr) path = chosen;
    }
    // Disconnected before calling back, so no later response can reach the freed call.
    g_signal_handlers_disconnect_by_data(dialog, data);
    call->chosen(std::move(path));
}

}  // namespace

void ask_for_path(GtkWindow* parent, FileDialog dialog, const std::string& suggested_name, ChosenPath chosen) {
    if (auto answer = test_answer()) {
        // Answered on the main loop, as a person's answer would be.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto& left = *static_cast<TestAnswer*>(data);
                left.chosen(std::move(left.path));
                return G_SOURCE_REMOVE;
            },
            new TestAnswer{std::move(chosen), std::move(*answer)}, [](gpointer data) { delete static_cast<TestAnswer*>(data); });
        return;
    }

    const char* title = "Export";
    const char* accept = "_Export";
    // These defaults serve export_folder; the two branches below override them.
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    if (dialog == FileDialog::backup_file) {
        title = "Back up all clients";
        accept = "_Save";
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
    } else if (dialog == FileDialog::restore_file) {
        title = "Restore a backup";
        accept = "_Open";
        action = GTK_FILE_CHOOSER_ACTION_OPEN;
    }
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (dialog == FileDialog::backup_file) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    }
    // Backup and restore both work with .tar files, so both get this filter; export picks a
    // folder.
    if (dialog != FileDialog::export_folder) {
        GtkFileFilter* backups = gtk_file_filter_new();
        gtk_file_filter_set_name(backups, "Parlivo Desktop backups (.tar)");
        gtk_file_filter_add_pattern(backups, "*.tar");
        gtk_file_chooser_add_filter(chooser, backups);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // The call holds the reference returned by gtk_file_chooser_native_new, which keeps the dialog
    // alive until on_response runs.
    auto* call = new DialogCall{GObjectPtr<GtkFileChooserNative>(native), std::move(chosen)};
    g_signal_connect(native, "response", G_CALLBACK(on_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace parlivo::shell
