#pragma once
// The command bridge's rules over plain values: the key check, where a call goes
// by its window and page, the one answer of each call, and where the program's
// own page may navigate. Nothing here knows GTK, WebKit or JavaScriptCore: the
// glue reads a page's message into these values and carries the decision out,
// so every rule runs, and is tested, without a window.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/call.hpp"
#include "shell/app_manifest.hpp"

namespace ruvo::shell {

// What a page posted to the bridge, as the glue reads it. A property that is
// not a string reads as none.
struct PageMessage {
    std::optional<std::string> key;
    std::optional<std::string> name;  // the `cmd` property
    // The `payload` property: the bytes of a string, the bytes of a typed
    // array, or neither (absent or any other value).
    std::variant<std::monostate, std::string, BytePayload> payload;
};

// True when the message carries this run's bridge key. A caller without it may
// learn nothing, so the glue reads no further than the key of such a message.
bool carries_key(const std::optional<std::string>& given, std::string_view key);

// Where a call comes from: its window and whether that window shows the
// program's own page at the moment of the call.
struct Caller {
    std::string_view window_label;
    bool own_page = false;
};

// True when `uri` is an address of the program's own page.
bool is_own_page(std::string_view uri);
// The origin of the program's own page, "ruvo://localhost".
std::string page_origin();
// The same check as is_own_page, as a script condition on window.location, for
// the scripts the shell puts into every page.
std::string own_page_condition();

// The name of the web view's message handler that the bridge script posts to.
inline constexpr std::string_view kMessageHandler = "ruvo";
// True when `uri` is on the page scheme at all (any host).
bool is_page_scheme(std::string_view uri);

enum class Route {
    Hold,     // no key: kept unanswered, nothing runs
    Answer,   // refused: `answer` is the whole reply
    Builtin,  // a built-in command its capability allows in that window
    Command,  // one of the program's commands
};

struct Decision {
    Route route = Route::Hold;
    std::string name;
    // What a built-in or a command gets. A built-in always gets JSON (an empty
    // object in place of bytes).
    std::variant<Json, BytePayload> arguments;
    Reply answer;  // for Route::Answer
};

// What the bridge does with one message: the key check first, then the
// arguments are decoded once and the name is routed. A refused name answers its
// refusal; a routed one whose arguments are no JSON answers "invalid arguments: "
// with the parser's reason. The program's commands
// belong to the program's own page in the main window only; outside pages (the
// preview) never reach the handler.
Decision decide_call(PageMessage message, std::string_view key, const Caller& caller,
                     const AppManifest& manifest, const std::vector<std::string>& command_names);

// The answer when the built-in or the command that a decision routed to turns
// out not to be there after all.
Reply not_handled(const Decision& decision);

inline constexpr std::string_view kNotAllowed = " not allowed by ACL";
inline constexpr std::string_view kNotAvailable = " is allowed but not available in this shell";

// A refusal as a reply: the refusal text as a JSON string.
Reply refusal(std::string_view name, std::string_view why);

// The form in which an answer reaches the page: "1" or "0", then the JSON.
std::string answer_text(const Reply& reply);

// The answer function of one call: the first reply goes to `deliver` in its
// page form, and `deliver` is let go with it; every later reply is dropped.
// Copies share the one answer.
std::function<void(Reply)> answer_once(std::function<void(std::string)> deliver);

// Keyless calls held per window. Any site in the preview may post without end;
// beyond this many the oldest are let go, so memory stays bounded.
inline constexpr std::size_t kHeldKeylessCalls = 16;

// Holds one more keyless call's reply, letting the oldest go beyond the bound.
template <class Held>
void hold_newest(std::deque<Held>& held, Held reply) {
    held.push_back(std::move(reply));
    while (held.size() > kHeldKeylessCalls) held.pop_front();
}

// A navigation asked of a view that shows the program's own page.
struct Navigation {
    std::optional<std::string_view> target;  // none when the request names no address
    bool own_page_loaded = false;            // the view's first load, of its own page, was let in
    std::optional<std::string_view> shown;   // the address the view shows now
    bool reload = false;                     // the navigation reloads the document
};

enum class NavigationVerdict { Allow, Refuse };

// The program's own page keeps the writer's unsaved work in memory: a file
// dropped on the window, a link followed in the editor's preview or a reload
// must not navigate it away. The window's first load, of its own page, is the
// only one it ever makes; after it, whatever the target (another of the page's
// paths or hosts, a query, a reload, an outside address), the document stays,
// and only a move to one of its fragments goes on, as it loads nothing.
NavigationVerdict decide_navigation(const Navigation& navigation);

}  // namespace ruvo::shell
