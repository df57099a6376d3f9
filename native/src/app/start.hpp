#pragma once
// The start routine of the program.
#include <memory>

#include "shell/app.hpp"

namespace ruvo {

// Configures the shell, builds the application and runs its event loop. Does not
// return: the process exits when the last window has been destroyed. Every
// failure on the way is fatal.
[[noreturn]] void run();

// Everything `run` does before the event loop: the services, the command
// handler, the manifest built on its own thread and the application built from
// them. Fatal failures abort here as they do in `run`.
std::unique_ptr<shell::Application> build_application();

}  // namespace ruvo
