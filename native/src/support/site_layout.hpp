#pragma once
// The layout of a Hugo site as the program reads and writes it: where its
// articles and themes are, which files configure it, where its preview serves
// and how long an article may be. Every part takes these from here.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ruvo {

inline constexpr std::string_view kContentFolder = "content";
inline constexpr std::string_view kThemesFolder = "themes";

// The site's configuration files, in the order they are looked for.
inline constexpr std::array<std::string_view, 2> kSiteConfigNames = {"config.toml", "hugo.toml"};

// The port of the live preview, on localhost.
inline constexpr int kPreviewPort = 1313;

// The longest article the program reads or rewrites. Articles arrive with cloned
// sites; a link to a device or a file that never ends must not exhaust memory.
inline constexpr size_t kArticleSizeLimit = size_t{512} << 20;

// The folder of the site's articles, "content" below the site root, and the
// folder of one section in it, by the joining rule (support/paths.hpp).
std::string content_folder(std::string_view root);
std::string section_folder(std::string_view root, std::string_view section);
// An article's file, "content/SECTION/FILE" below the site root by the joining
// rule; an empty root gives the path relative to the root.
std::string article_path(std::string_view root, std::string_view section, std::string_view file_name);
std::string themes_folder(std::string_view root);

}  // namespace ruvo
