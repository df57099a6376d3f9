#pragma once
// The shell's own built-in commands ("plugin:MODULE|COMMAND") that the page and
// the services use. The capability has been checked before any of them runs.
#include <functional>
#include <string_view>

#include "host/call.hpp"

namespace ruvo::shell {

class Application;
struct Window;

// Runs the built-in and answers through `respond` (perhaps later, for dialogs).
// Returns false, without answering, for a built-in this shell does not implement.
bool call_builtin(Application& app, Window& window, std::string_view key, const Json& args,
                  std::function<void(Reply)> respond);

}  // namespace ruvo::shell
