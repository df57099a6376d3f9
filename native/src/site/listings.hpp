#pragma once
// The listings of the Hugo project: its sections, their articles and its themes.
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

Result<std::vector<std::string>> list_section(std::string_view path);
Result<std::vector<std::string>> list_konten(std::string_view hugo_root_path, std::string_view section);
Result<std::vector<std::string>> list_theme(std::string_view path);

}  // namespace ruvo
