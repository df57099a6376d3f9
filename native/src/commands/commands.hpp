#pragma once
// The single door between the page and the native side.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/app_handle.hpp"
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

// Handles the program's eighteen commands: answers the call exactly once and
// returns true. Any other name is left unanswered and false is returned, so that
// the shell can refuse it.
bool handle_command(CallRecord call);

// The text refusing a call by name: "Command ", the name, then why. A name no
// one handles is refused with `kNotFound`, by the shell and by the tools alike.
inline std::string command_refusal(std::string_view name, std::string_view why) {
    std::string text = "Command ";
    text += name;
    text += why;
    return text;
}
inline constexpr std::string_view kNotFound = " not found";

// The names in dispatch order (for the shell's access checks and the tools).
const std::vector<std::string>& command_names();

}  // namespace ruvo
