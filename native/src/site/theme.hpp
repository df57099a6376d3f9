#pragma once
// The theme a Hugo site's configuration names.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ruvo {

Result<std::string> get_theme(std::string_view path);
Result<std::string> set_theme(std::string_view path, std::string_view nama_theme);

}  // namespace ruvo
