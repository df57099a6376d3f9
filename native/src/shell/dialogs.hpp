#pragma once
// Native dialogs: the folder and file pickers and the message dialogs. Every
// dialog answers asynchronously through `answer` once the user has closed it.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "support/json_text.hpp"

namespace ruvo::shell {

struct PickerOptions {
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    // Where an open picker starts without a default path, while it exists.
    std::optional<std::string> fallback_folder;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageOptions {
    std::string message;
    std::optional<std::string> title;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons = MessageButtons::Ok;
};

// Answers: a path text, a list of paths (multiple), or null when cancelled.
void open_picker(GtkWindow* parent, const PickerOptions& options, std::function<void(Json)> answer);
void save_picker(GtkWindow* parent, const PickerOptions& options, std::function<void(Json)> answer);
// Answers true for OK or Yes, false otherwise.
void show_message(GtkWindow* parent, const MessageOptions& options, std::function<void(bool)> answer);

// Lets a test answer the dialogs instead of the user. Without hooks installed
// every dialog is shown to the user; nothing in the program installs them.
struct DialogTestHooks {
    std::function<Json(const PickerOptions&)> open;
    std::function<Json(const PickerOptions&)> save;
    std::function<bool(const MessageOptions&)> message;
};
void set_dialog_test_hooks(std::optional<DialogTestHooks> hooks);

}  // namespace ruvo::shell
