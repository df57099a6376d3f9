#pragma once
// The live preview's server and the handler of its window.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/app_handle.hpp"
#include "support/result.hpp"

namespace ruvo {

// The live preview: `hugo serve` for the site at `hugo_root_path`, shown in a
// window of its own.
Status hugo_live(AppHandle& app, std::string_view hugo_root_path);

// Holds the running `hugo serve` of one preview until its window closes. Shared
// between the command and that window's handler; events and commands both run on
// the main thread, but the stop sequence still holds the lock throughout.
struct preview_child_slot {
    std::mutex lock;
    std::optional<pid_t> child;
};

// The first close-requested or destroyed event kills and reaps the server; every
// later event finds the slot empty. Never vetoes the close.
void stop_hugo_on_close(WindowEvent event, preview_child_slot& slot);

}  // namespace ruvo
