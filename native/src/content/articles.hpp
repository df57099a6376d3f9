/*
 * Declares article operations that each name a file by a Hugo root path, a section and a file
 * name; one answers with KontenMarkdown, the others with only a Status.
 */
#pragma once
#include <string_view>

#include "content/record.hpp"
#include "support/file_write.hpp"
#include "support/result.hpp"

namespace ruvo {

Result<KontenMarkdown> baca_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name);
// `data` is taken by value, so a caller can move a long article in instead of copying it.
Status simpan_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name,
                     KontenMarkdown data);
// simpan_konten whose replace takes the ways that `trial` asks for.
Status save_article(std::string_view hugo_root_path, std::string_view section, std::string_view file_name,
                    KontenMarkdown data, const ReplaceTrial& trial);
Status hapus_konten(std::string_view hugo_root_path, std::string_view section, std::string_view file_name);

}  // namespace ruvo
