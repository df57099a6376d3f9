#pragma once
// The live preview's server and the handler of its window.
#include <string_view>

#include "host/app_handle.hpp"
#include "site/server_watch.hpp"
#include "support/result.hpp"

namespace ruvo {

// The live preview: `hugo serve` for the site at `hugo_root_path`, shown in a
// window of its own.
Status hugo_live(AppHandle& app, std::string_view hugo_root_path);

// The first close-requested or destroyed event ends and collects the server;
// every later event finds it ended. Never vetoes the close.
void stop_hugo_on_close(WindowEvent event, ServerWatch& server);

}  // namespace ruvo
