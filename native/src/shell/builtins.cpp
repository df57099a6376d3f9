/*
 * Answers the shell's built-in commands for one window: identity values from the manifest, the
 * window's title, file pickers and message dialogs. call_builtin compares the full command key,
 * reads optional fields from the JSON arguments leniently, and hands each result to respond as a
 * JSON reply. The dialogs answer later from their own callbacks, so it returns true once a dialog
 * is started, not once it is answered. A false return means the key is not one it knows.
 */
#include "shell/builtins.hpp"

#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/dialogs.hpp"

namespace ruvo::shell {
namespace {

// Dumps compact JSON; invalid UTF-8 in strings is replaced instead of throwing.
Reply ok(const Json& value) { return Reply{true, value.dump(-1, ' ', false, Json::error_handler_t::replace)}; }

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool flag_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Fields are read from args.options when that member exists, otherwise from args itself; a missing
// or mistyped field keeps its default, false or none.
PickerOptions picker_options(const Json& args) {
    const Json* options = member(args, "options");
    const Json& from = options ? *options : args;
    PickerOptions picker;
    picker.directory = flag_member(from, "directory");
    picker.multiple = flag_member(from, "multiple");
    picker.title = text_member(from, "title");
    picker.default_path = text_member(from, "defaultPath");
    return picker;
}

MessageOptions message_options(const Json& args, MessageButtons buttons) {
    MessageOptions options;
    options.message = text_member(args, "message").value_or("");
    options.title = text_member(args, "title");
    std::string kind = text_member(args, "kind").value_or("info");
    // Any kind other than "error" or "warning", including none, shows as Info.
    options.kind = kind == "error" ? MessageKind::Error : kind == "warning" ? MessageKind::Warning : MessageKind::Info;
    options.buttons = buttons;
    return options;
}

}  // namespace

bool call_builtin(Application& app, Window& window, std::string_view key, const Json& args,
                  std::function<void(Reply)> respond) {
    const Identity& identity = app.manifest().identity;
    GtkWindow* parent = GTK_WINDOW(window.gtk_window);

    // The comma form calls respond and then returns true.
    if (key == "plugin:app|name") return respond(ok(identity.product_name)), true;
    if (key == "plugin:app|version") return respond(ok(identity.version)), true;
    if (key == "plugin:app|identifier") return respond(ok(identity.bundle_identifier)), true;
    if (key == "plugin:window|title") {
        const char* title = gtk_window_get_title(parent);
        return respond(ok(title ? title : "")), true;
    }
    if (key == "plugin:dialog|open" || key == "plugin:dialog|save") {
        auto answer = [respond](Json chosen) { respond(ok(chosen)); };
        PickerOptions options = picker_options(args);
        // The project folder is asked at each call, so a change of project is seen by the next
        // picker.
        options.fallback_folder = app.project_folder();
        if (key == "plugin:dialog|open") {
            open_picker(parent, options, answer);
        } else {
            save_picker(parent, options, answer);
        }
        return true;
    }
    if (key == "plugin:dialog|message" || key == "plugin:dialog|confirm" || key == "plugin:dialog|ask") {
        MessageButtons buttons = key == "plugin:dialog|message"   ? MessageButtons::Ok
                                 : key == "plugin:dialog|confirm" ? MessageButtons::OkCancel
                                                                  : MessageButtons::YesNo;
        bool is_message = buttons == MessageButtons::Ok;
        // A plain message answers null; confirm and ask answer the user's boolean choice.
        show_message(parent, message_options(args, buttons), [respond, is_message](bool choice) {
            respond(is_message ? ok(nullptr) : ok(choice));
        });
        return true;
    }
    return false;
}

}  // namespace ruvo::shell
