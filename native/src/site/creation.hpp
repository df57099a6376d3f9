#pragma once
#include <string>
#include <string_view>

#include "commands/app_handle.hpp"
#include "support/result.hpp"

namespace ruvo {

Result<std::string> new_hugo(AppHandle& app, std::string site, std::string path);
Result<std::string> tambah_konten(std::string_view hugo_root_path, std::string_view section_konten,
                                  std::string_view title);

}  // namespace ruvo
