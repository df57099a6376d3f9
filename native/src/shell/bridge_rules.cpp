#include "shell/bridge_rules.hpp"

#include "support/json_read.hpp"

#include <memory>

#include "shell/page_rules.hpp"

namespace ruvo::shell {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

using Arguments = std::variant<Json, BytePayload>;

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// The parser's reason, without its exception tag and without the echo of the
// text it read (an article's whole body, it may be).
std::string parse_reason(const Json::exception& error) {
    std::string_view reason = error.what();
    if (reason.rfind("[json.exception.", 0) == 0 && reason.find("] ") != std::string_view::npos) {
        reason.remove_prefix(reason.find("] ") + 2);
    }
    return std::string(reason.substr(0, reason.find("; last read: ")));
}

// The arguments of a keyed call: a text is parsed once as JSON, a typed array's
// bytes go on as bytes, and no payload is no arguments. A text that is no JSON
// fails with the parser's reason.
Result<Arguments> decode_payload(PageMessage& message) {
    if (const auto* text = std::get_if<std::string>(&message.payload)) {
        try {
            return Arguments(parse_json(*text));
        } catch (const Json::exception& error) {
            return fail(parse_reason(error));
        }
    }
    if (auto* bytes = std::get_if<BytePayload>(&message.payload)) return Arguments(std::move(*bytes));
    return Arguments(Json::object());
}

// Where a name goes, and why not when it is refused.
struct Routed {
    Route route;
    std::string_view why = {};
};

Routed route_name(std::string_view name, const Caller& caller, const AppManifest& manifest,
                  const std::vector<std::string>& command_names) {
    if (name.rfind("plugin:", 0) == 0) {
        if (manifest.allows(name, caller.window_label, caller.own_page)) return {Route::Builtin};
        return {Route::Answer, kNotAllowed};
    }
    bool known = false;
    for (const std::string& command : command_names) known = known || command == name;
    if (!known) return {Route::Answer, kNotFound};
    const WindowConfig* main = manifest.main_window();
    if (main == nullptr || caller.window_label != main->label || !caller.own_page) return {Route::Answer, kNotAllowed};
    return {Route::Command};
}

}  // namespace

bool carries_key(const std::optional<std::string>& given, std::string_view key) { return given && *given == key; }

std::string page_origin() { return std::string(kPageScheme) + "://" + std::string(kPageHost); }

bool is_own_page(std::string_view uri) { return starts_with(uri, page_origin() + "/"); }

std::string own_page_condition() {
    return "window.location.protocol === '" + std::string(kPageScheme) + ":' && window.location.host === '" +
           std::string(kPageHost) + "'";
}

bool is_page_scheme(std::string_view uri) { return starts_with(uri, std::string(kPageScheme) + ":"); }

Decision decide_call(PageMessage message, std::string_view key, const Caller& caller,
                     const AppManifest& manifest, const std::vector<std::string>& command_names) {
    Decision decision;
    if (!carries_key(message.key, key)) return decision;
    decision.name = message.name.value_or(std::string());
    Result<Arguments> arguments = decode_payload(message);
    const Routed routed = route_name(decision.name, caller, manifest, command_names);
    decision.route = routed.route;
    if (routed.route == Route::Answer) {
        decision.answer = refusal(decision.name, routed.why);
        return decision;
    }
    // Arguments that cannot be read are no arguments at all: saying so beats a
    // rejection of their first key as missing.
    if (!arguments) {
        decision.route = Route::Answer;
        decision.answer = Reply{false, json_string("invalid arguments: " + arguments.error())};
        return decision;
    }
    decision.arguments = std::move(*arguments);
    if (decision.route == Route::Builtin && !std::holds_alternative<Json>(decision.arguments)) {
        decision.arguments = Json::object();
    }
    return decision;
}

Reply not_handled(const Decision& decision) {
    return refusal(decision.name, decision.route == Route::Builtin ? kNotAvailable : kNotFound);
}

Reply refusal(std::string_view name, std::string_view why) {
    return Reply{false, json_string(command_refusal(name, why))};
}

std::string answer_text(const Reply& reply) { return (reply.ok ? "1" : "0") + reply.json; }

std::function<void(Reply)> answer_once(std::function<void(std::string)> deliver) {
    // Shared by the copies of the answer function; the first answer takes it.
    auto pending = std::make_shared<std::function<void(std::string)>>(std::move(deliver));
    return [pending](Reply reply) {
        if (!*pending) return;
        auto deliver_now = std::move(*pending);
        *pending = nullptr;
        deliver_now(answer_text(reply));
    };
}

NavigationVerdict decide_navigation(const Navigation& navigation) {
    const std::string_view target = navigation.target.value_or(std::string_view());
    if (!navigation.own_page_loaded) {
        return is_page_scheme(target) ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
    }
    const bool fragment_move = navigation.shown && !navigation.reload &&
                               target.find('#') != std::string_view::npos &&
                               without_fragment(*navigation.shown) == without_fragment(target);
    return fragment_move ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
}

}  // namespace ruvo::shell
