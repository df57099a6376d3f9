// Where a site's articles and themes are, by the joining rule.
#include "support/site_layout.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace ruvo {
namespace {

// Each row is root, section, file and the expected path. The expectations follow
// std::filesystem::path appending: an absolute part replaces everything before it, and an empty
// root leaves the path relative. No separator is added after a trailing one, and .. or // are kept
// as written.
TEST(SiteLayout, ArticlePathJoinsByThePathRule) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"/site", "posts", "a.md", "/site/content/posts/a.md"},
        {"/site/", "posts", "a.md", "/site/content/posts/a.md"},
        {"/site", "", "a.md", "/site/content/a.md"},
        {"/site", "/abs", "a.md", "/abs/a.md"},
        {"/site", "posts", "/etc/x.md", "/etc/x.md"},
        {"", "posts", "a.md", "content/posts/a.md"},
        {"/site", "../up", "./a.md", "/site/content/../up/./a.md"},
        {"/site//", "a//", "", "/site//content/a//"},
        {"/site", "posts", "", "/site/content/posts/"},
    };
    for (const auto& [root, section, file, expected] : cases) {
        EXPECT_EQ(article_path(root, section, file), expected);
    }
}

TEST(SiteLayout, FoldersOfTheSite) {
    EXPECT_EQ(content_folder("/site"), "/site/content");
    EXPECT_EQ(section_folder("/site/", "posts"), "/site/content/posts");
    EXPECT_EQ(themes_folder("/site"), "/site/themes");
    // An empty root gives a relative folder with no leading separator.
    EXPECT_EQ(themes_folder(""), "themes");
}

}  // namespace
}  // namespace ruvo
