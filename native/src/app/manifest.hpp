#pragma once
// The application manifest compiled into the program. Built once at start-up on
// a thread of its own, then read-only for the whole run.
#include <optional>
#include <string_view>

#include "shell/app_manifest.hpp"

namespace ruvo {

AppManifest build_app_context();
// The body of the start-up thread: answers a new manifest (owned by the caller),
// or null when building it failed.
void* app_context_thread(void* error_text_out);
WindowPattern main_window_pattern();

// Splits "major.minor.patch"; empty when the text is not of that form.
std::optional<Version> split_version(std::string_view text);
// The shell's rule for permission identifiers: "name" or "prefix:name" with lower-case
// ASCII letters, digits and "-" in each part, at most 116 bytes.
bool is_valid_permission_identifier(std::string_view identifier);

}  // namespace ruvo
