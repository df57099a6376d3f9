#pragma once
// The Hugo project as the page sees it: listings, the theme and the live preview.
#include <string>
#include <string_view>
#include <vector>

#include "support/app_handle.hpp"
#include "support/result.hpp"

namespace ruvo {

Result<std::vector<std::string>> list_section(std::string_view path);
Result<std::vector<std::string>> list_konten(std::string_view hugo_root_path, std::string_view section);
Result<std::vector<std::string>> list_theme(std::string_view path);

// hugo_theme.cpp
Result<std::string> get_theme(std::string_view path);
Result<std::string> set_theme(std::string_view path, std::string_view nama_theme);

// hugo_live.cpp
Status hugo_live(AppHandle& app, std::string_view hugo_root_path);

}  // namespace ruvo
