#pragma once
// The page-side scripts of the shell, embedded from native/src/shell/scripts/*.js.
#include <string_view>

namespace ruvo::shell::scripts {

extern const std::string_view bridge;
extern const std::string_view dialog;
extern const std::string_view native_core;
extern const std::string_view native_dialog;
extern const std::string_view native_opener;
extern const std::string_view opener;
extern const std::string_view suppress;

}  // namespace ruvo::shell::scripts
