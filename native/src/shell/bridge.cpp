#include "shell/bridge.hpp"

#include <memory>

namespace ruvo::shell {
namespace {

// Keyless calls held per window. Any site in the preview may post without end;
// beyond this many the oldest are let go, so memory stays bounded.
constexpr size_t kHeldKeylessCalls = 16;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using JscValuePtr = std::unique_ptr<JSCValue, ObjectUnref>;
using JscContextPtr = std::unique_ptr<JSCContext, ObjectUnref>;
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

JscValuePtr property(JSCValue* object, const char* name) {
    return JscValuePtr(jsc_value_object_get_property(object, name));
}

std::string_view bytes_view(GBytes* bytes) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return data ? std::string_view(data, size) : std::string_view();
}

// The bytes of a string property; none when the property is no string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JscValuePtr value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    BytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
    return std::string(bytes_view(bytes.get()));
}

// The parser's reason, without its exception tag and without the echo of the
// text it read (an article's whole body, it may be).
std::string parse_reason(const Json::exception& error) {
    std::string_view reason = error.what();
    if (reason.rfind("[json.exception.", 0) == 0 && reason.find("] ") != std::string_view::npos) {
        reason.remove_prefix(reason.find("] ") + 2);
    }
    return std::string(reason.substr(0, reason.find("; last read: ")));
}

// The arguments of a call; the reason they cannot be read goes to `unreadable`.
std::variant<Json, BytePayload> read_payload(JSCValue* message, std::string& unreadable) {
    JscValuePtr payload = property(message, "payload");
    if (payload && jsc_value_is_string(payload.get())) {
        BytesPtr bytes(jsc_value_to_string_as_bytes(payload.get()));
        try {
            return parse_json(bytes_view(bytes.get()));
        } catch (const Json::exception& error) {
            unreadable = parse_reason(error);
            return Json(nullptr);
        }
    }
    if (payload && jsc_value_is_typed_array(payload.get())) {
        gsize length = 0;
        auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(payload.get(), &length));
        const gsize size = jsc_value_typed_array_get_size(payload.get());
        return BytePayload(data, data + size);
    }
    return Json::object();
}

// One answer on its way back to the page, owning its reply and context.
struct IdleAnswer {
    ReplyPtr reply;
    JscContextPtr context;
    std::string text;
};

gboolean deliver_answer(gpointer data) {
    std::unique_ptr<IdleAnswer> pending(static_cast<IdleAnswer*>(data));
    BytesPtr bytes(g_bytes_new(pending->text.data(), pending->text.size()));
    JscValuePtr value(jsc_value_new_string_from_bytes(pending->context.get(), bytes.get()));
    webkit_script_message_reply_return_value(pending->reply.get(), value.get());
    return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<BridgeCall> decode_call(JSCValue* message, std::string_view key) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    const std::optional<std::string> given = string_property(message, "key");
    if (!given || *given != key) return std::nullopt;
    BridgeCall call{string_property(message, "cmd").value_or(std::string()), Json(nullptr), {}};
    call.arguments = read_payload(message, call.unreadable);
    return call;
}

void hold_unanswered(Window& window, WebKitScriptMessageReply* reply) {
    window.unanswered.push_back(webkit_script_message_reply_ref(reply));
    while (window.unanswered.size() > kHeldKeylessCalls) {
        webkit_script_message_reply_unref(window.unanswered.front());
        window.unanswered.pop_front();
    }
}

std::function<void(Reply)> answer_on_idle(JSCValue* message, WebKitScriptMessageReply* reply) {
    // Shared by the copies of the answer function; the first answer takes them.
    auto held = std::make_shared<IdleAnswer>(
        IdleAnswer{ReplyPtr(webkit_script_message_reply_ref(reply)),
                   JscContextPtr(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))), {}});
    return [held](Reply answer) {
        if (!held->reply) return;
        auto* pending = new IdleAnswer{std::move(held->reply), std::move(held->context),
                                       (answer.ok ? "1" : "0") + answer.json};
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_answer, pending, nullptr);
    };
}

Route route_call(std::string_view name, const Window& window, const AppManifest& manifest,
                 const std::vector<std::string>& command_names) {
    const bool local = window.shows_local_page();
    if (name.rfind("plugin:", 0) == 0) {
        return manifest.allows(name, window.label, local) ? Route::Builtin : Route::NotAllowed;
    }
    bool known = false;
    for (const std::string& command : command_names) known = known || command == name;
    if (!known) return Route::Unknown;
    // The program's commands belong to the program's own page in the main
    // window only; outside pages (the preview) never reach the handler.
    const WindowConfig* main = manifest.main_window();
    if (main == nullptr || window.label != main->label || !local) return Route::NotAllowed;
    return Route::Command;
}

Reply rejection(std::string_view name, std::string_view why) {
    std::string text = "Command ";
    text += name;
    text += why;
    return Reply{false, json_string(text)};
}

Reply unreadable_arguments(std::string_view reason) {
    return Reply{false, json_string("invalid arguments: " + std::string(reason))};
}

}  // namespace ruvo::shell
