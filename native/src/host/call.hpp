#pragma once
// The form of one call from the page to a command and of its one answer, shared
// by the program that receives calls (the shell, the tools) and the command table
// that answers them, so that neither includes the other.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/app_handle.hpp"
#include "support/json_text.hpp"

namespace ruvo {

// One answer for one call: a JSON text on success, a JSON string on failure.
struct Reply {
    bool ok = false;
    std::string json;  // empty when the call named where its answer goes
};

using BytePayload = std::vector<std::uint8_t>;

struct CallRecord {
    std::string name;
    // The parsed arguments object, or a raw byte payload from a caller that sent one.
    std::variant<Json, BytePayload> arguments;
    AppHandle* app = nullptr;
    std::function<void(Reply)> respond;
    // Where the answer's JSON text goes instead, as it is encoded, so that a long
    // answer is never held whole; the caller finishes it.
    JsonOut* answer_to = nullptr;
};

// The text refusing a call by name: "Command ", the name, then why. A name no
// one handles is refused with `kNotFound`, by the shell and by the tools alike.
inline std::string command_refusal(std::string_view name, std::string_view why) {
    std::string text = "Command ";
    text += name;
    text += why;
    return text;
}
inline constexpr std::string_view kNotFound = " not found";

}  // namespace ruvo
