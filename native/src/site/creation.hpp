/*
 * Declares the two site commands: creating a new Hugo site, and adding an article to a section.
 */
#pragma once
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ruvo {

Result<std::string> new_hugo(std::string site, std::string path);
Result<std::string> tambah_konten(std::string_view hugo_root_path, std::string_view section_konten,
                                  std::string_view title);

}  // namespace ruvo
