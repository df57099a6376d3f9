#pragma once
// The private scheme that serves the page table to the web view: the responses
// built by its plain rules (shell/page_rules.hpp).
#include "shell/page_rules.hpp"

struct _WebKitWebContext;

namespace ruvo {
struct AppManifest;
}

namespace ruvo::shell {

// Registers the scheme on the context, secure and open to the page's own
// fetches, answering each request from the manifest's page table with the
// manifest's content policy. The manifest outlives the context.
void register_page_scheme(_WebKitWebContext* context, const AppManifest& manifest);

}  // namespace ruvo::shell
