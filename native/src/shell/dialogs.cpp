/*
 * Shows GTK file pickers and message dialogs without blocking and turns the user's response into a
 * Json or bool answer. Each public entry first consults the optional test hooks, which answer at
 * once when set. Otherwise it builds the GTK dialog and hands it to run_async, which attaches a
 * heap PendingDialog to the widget's "response" and "destroy" signals. The response handler
 * answers with what the read function takes from the dialog; the destroy handler answers
 * "cancelled" if nothing was answered yet and frees the state.
 */
#include "shell/dialogs.hpp"

#include <memory>
#include <utility>

namespace ruvo::shell {
namespace {

// A function-local static, so every entry shares the same hooks from first use. It stays empty
// until set_dialog_test_hooks installs some.
std::optional<DialogTestHooks>& hooks() {
    static std::optional<DialogTestHooks> installed;
    return installed;
}

// One open dialog and its pending answer. Owned by the dialog widget: freed when
// the widget is destroyed, answering "cancelled" if no response came first (the
// parent window was closed underneath it).
template <class Answer>
struct PendingDialog {
    std::function<void(Answer)> answer;
    Answer cancelled;
    std::function<Answer(GtkDialog*, int)> read;
    // give checks this flag so the answer runs at most once, because the destroy that follows
    // every response calls give again with the cancelled value.
    bool answered = false;

    void give(Answer value) {
        if (answered) return;
        answered = true;
        answer(std::move(value));
    }
};

// Where a picker opens when the page names no start folder: the given folder
// (the current project) while it exists, else the user's home folder. Without
// it GTK opens its "Recent" list, where a typed path cannot be opened.
std::string fallback_start_folder(const std::optional<std::string>& folder) {
    if (folder && !folder->empty() && g_file_test(folder->c_str(), G_FILE_TEST_IS_DIR)) return *folder;
    return g_get_home_dir();
}

// The unary plus turns each captureless lambda into the plain function pointer that G_CALLBACK
// needs. On a response the order is: read and answer, destroy the widget, and then the destroy
// handler finds the dialog answered and only deletes the state. Without a response, for example
// when the parent is closed, the destroy handler alone answers with the cancelled value.
template <class Answer>
void run_async(GtkWidget* dialog, std::function<void(Answer)> answer, Answer cancelled,
               std::function<Answer(GtkDialog*, int)> read) {
    auto* pending = new PendingDialog<Answer>{std::move(answer), std::move(cancelled), std::move(read)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                         auto* state = static_cast<PendingDialog<Answer>*>(data);
                         state->give(state->read(self, response));
                         gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* state = static_cast<PendingDialog<Answer>*>(data);
                         state->give(state->cancelled);
                         delete state;
                     }),
                     pending);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
}

// Single mode answers a path text, or null when nothing is chosen. Multiple mode answers an array,
// which may be empty. The strings GTK returns are freed here.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        char* name = gtk_file_chooser_get_filename(chooser);
        if (name == nullptr) return nullptr;
        Json path = name;
        g_free(name);
        return path;
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* at = names; at != nullptr; at = at->next) {
        paths.push_back(static_cast<const char*>(at->data));
    }
    g_slist_free_full(names, g_free);
    return paths;
}

void picker(GtkWindow* parent, const PickerOptions& options, bool save, std::function<void(Json)> answer) {
    // Save wins over directory, so a save picker always saves a file. Otherwise directory picks a
    // folder and the rest open files.
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = save ? "_Save" : "_Open";
    std::string title = options.title.value_or(save ? "Save File" : options.directory ? "Open Folder" : "Open File");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.default_path && !options.default_path->empty()) {
        const std::string& start = *options.default_path;
        // A default path that is a folder only sets the start folder. For save, a file path is
        // split: "/home/u/notes.txt" starts in "/home/u" with "notes.txt" proposed as the name. An
        // open picker preselects that file instead.
        if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, start.c_str());
        } else if (save) {
            char* folder = g_path_get_dirname(start.c_str());
            char* base = g_path_get_basename(start.c_str());
            gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(folder);
            g_free(base);
        } else {
            gtk_file_chooser_set_filename(chooser, start.c_str());
        }
    } else if (!save) {
        gtk_file_chooser_set_current_folder(chooser, fallback_start_folder(options.fallback_folder).c_str());
    }
    // Closing the parent destroys the picker, which then answers null through the destroy handler.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    bool multiple = !save && options.multiple;
    run_async<Json>(dialog, std::move(answer), Json(nullptr), [multiple](GtkDialog* self, int response) -> Json {
        if (response != GTK_RESPONSE_ACCEPT) return nullptr;
        return chosen_files(GTK_FILE_CHOOSER(self), multiple);
    });
}

}  // namespace

void set_dialog_test_hooks(std::optional<DialogTestHooks> installed) { hooks() = std::move(installed); }

void open_picker(GtkWindow* parent, const PickerOptions& options, std::function<void(Json)> answer) {
    // With a hook set, the answer is given before this returns, and no dialog is built.
    if (hooks() && hooks()->open) return answer(hooks()->open(options));
    picker(parent, options, false, std::move(answer));
}

void save_picker(GtkWindow* parent, const PickerOptions& options, std::function<void(Json)> answer) {
    if (hooks() && hooks()->save) return answer(hooks()->save(options));
    picker(parent, options, true, std::move(answer));
}

void show_message(GtkWindow* parent, const MessageOptions& options, std::function<void(bool)> answer) {
    if (hooks() && hooks()->message) return answer(hooks()->message(options));
    // Error and warning kinds win over the buttons. An info dialog with OK alone stays
    // informational, while OK/Cancel or Yes/No make it a question.
    GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                          : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                          : options.buttons == MessageButtons::Ok ? GTK_MESSAGE_INFO
                                                                  : GTK_MESSAGE_QUESTION;
    GtkButtonsType buttons = options.buttons == MessageButtons::Ok       ? GTK_BUTTONS_OK
                             : options.buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                           : GTK_BUTTONS_YES_NO;
    // The message goes through "%s" so that its own percent signs are shown as text.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s",
                                               options.message.c_str());
    if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
    // Cancel, No and a closed dialog all answer false, matching the cancelled value.
    run_async<bool>(dialog, std::move(answer), false, [](GtkDialog*, int response) {
        return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    });
}

}  // namespace ruvo::shell
