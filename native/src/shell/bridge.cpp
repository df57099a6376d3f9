#include "shell/bridge.hpp"

#include <memory>
#include <optional>
#include <string>

#include "shell/owners.hpp"

namespace ruvo::shell {
namespace {

JscValuePtr property(JSCValue* object, const char* name) {
    return JscValuePtr(jsc_value_object_get_property(object, name));
}

std::string_view bytes_view(GBytes* bytes) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return data ? std::string_view(data, size) : std::string_view();
}

// The bytes of a string value.
std::string string_bytes(JSCValue* value) {
    BytesPtr bytes(jsc_value_to_string_as_bytes(value));
    return std::string(bytes_view(bytes.get()));
}

// The bytes of a string property; none when the property is no string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JscValuePtr value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    return string_bytes(value.get());
}

std::variant<std::monostate, std::string, BytePayload> read_payload(JSCValue* message) {
    JscValuePtr payload = property(message, "payload");
    if (payload && jsc_value_is_string(payload.get())) return string_bytes(payload.get());
    if (payload && jsc_value_is_typed_array(payload.get())) {
        gsize length = 0;
        auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(payload.get(), &length));
        const gsize size = jsc_value_typed_array_get_size(payload.get());
        return BytePayload(data, data + size);
    }
    return std::monostate();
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

PageMessage read_message(JSCValue* message, std::string_view key) {
    PageMessage read;
    if (!jsc_value_is_object(message)) return read;
    read.key = string_property(message, "key");
    if (!carries_key(read.key, key)) return read;
    read.name = string_property(message, "cmd");
    read.payload = read_payload(message);
    return read;
}

void hold_unanswered(Window& window, WebKitScriptMessageReply* reply) {
    hold_newest(window.unanswered, add_ref(reply));
}

std::function<void(Reply)> answer_on_idle(JSCValue* message, WebKitScriptMessageReply* reply) {
    // Owned by the one delivery, and let go with it once the answer has been sent.
    auto held = std::make_shared<IdleAnswer>(IdleAnswer{add_ref(reply), add_ref(jsc_value_get_context(message)), {}});
    return answer_once([held](std::string text) {
        auto* pending = new IdleAnswer{std::move(held->reply), std::move(held->context), std::move(text)};
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_answer, pending, nullptr);
    });
}

}  // namespace ruvo::shell
