/*
 * Builds the site's content, section, article and themes paths from its root with join_path.
 */
#include "support/site_layout.hpp"

#include "support/paths.hpp"

namespace ruvo {

std::string content_folder(std::string_view root) { return join_path(root, {kContentFolder}); }

std::string section_folder(std::string_view root, std::string_view section) {
    return join_path(root, {kContentFolder, section});
}

std::string article_path(std::string_view root, std::string_view section, std::string_view file_name) {
    // Root "site", section "posts" and file "a.md" give "site/content/posts/a.md".
    return join_path(root, {kContentFolder, section, file_name});
}

std::string themes_folder(std::string_view root) { return join_path(root, {kThemesFolder}); }

}  // namespace ruvo
