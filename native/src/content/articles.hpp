#pragma once
#include <string_view>

#include "content/record.hpp"
#include "support/result.hpp"

namespace ruvo {

Result<KontenMarkdown> baca_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name);
Status simpan_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name,
                     KontenMarkdown data);
Status hapus_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name);

}  // namespace ruvo
