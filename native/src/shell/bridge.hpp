#pragma once
// The command bridge's own rules: reading a page's message, the key check, the
// access checks of both kinds of command and the way answers travel back. All
// of it runs on the GTK main thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/commands.hpp"
#include "shell/app_manifest.hpp"
#include "shell/windows.hpp"

namespace ruvo::shell {

// A message that carried the window's bridge key.
struct BridgeCall {
    std::string name;
    // The parsed arguments object (null when it is no JSON), or the raw bytes a
    // caller sent instead.
    std::variant<Json, BytePayload> arguments;
    // Why the arguments text could not be read as JSON; empty when it could.
    std::string unreadable;
};

// Reads a message from a page; none when it lacks the bridge key, which is all
// such a caller may learn.
std::optional<BridgeCall> decode_call(JSCValue* message, std::string_view key);

// Keeps a keyless call's reply unanswered while its window lives, at most a few
// per window (the newest): a reply let go is settled with nothing in it.
void hold_unanswered(Window& window, WebKitScriptMessageReply* reply);

// The answer function of one call: it answers once, from an idle callback, so
// that every answer reaches the page on the main loop in order.
std::function<void(Reply)> answer_on_idle(JSCValue* message, WebKitScriptMessageReply* reply);

enum class Route { Builtin, Command, NotAllowed, Unknown };

// Where a call goes: a built-in command its capability allows in that window,
// one of the program's commands (for the program's own page in the main window
// only), refused, or no command at all.
Route route_call(std::string_view name, const Window& window, const AppManifest& manifest,
                 const std::vector<std::string>& command_names);

// The failure text of a call that goes nowhere.
Reply rejection(std::string_view name, std::string_view why);
// The failure of a call whose arguments could not be read.
Reply unreadable_arguments(std::string_view reason);
inline constexpr std::string_view kNotAllowed = " not allowed by ACL";

}  // namespace ruvo::shell
