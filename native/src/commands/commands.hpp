#pragma once
// The single door between the page and the native side.
#include <string>
#include <vector>

#include "host/call.hpp"

namespace ruvo {

// Handles the program's eighteen commands: answers the call exactly once and
// returns true. Any other name is left unanswered and false is returned, so that
// the shell can refuse it.
bool handle_command(CallRecord call);

// The names in dispatch order (for the shell's access checks and the tools).
const std::vector<std::string>& command_names();

}  // namespace ruvo
