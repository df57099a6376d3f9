// Sections, articles and themes as the page is offered them, from real folders.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "site/listings.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::invoke;
using test::TempDir;
using Names = std::vector<std::string>;

Names sorted(Names names) {
    // Takes its argument by value so the caller's list stays in its own order.
    std::sort(names.begin(), names.end());
    return names;
}

// The folder's own delivery order, which the listings keep.
Names delivery_order(const std::string& folder) {
    Names names;
    // Lists the raw readdir order without "." and "..". The listings must return their entries in
    // this order, so the tests compare against it rather than against a sorted list.
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

Names only(const Names& order, const Names& wanted) {
    // Keeps the names found in `wanted` while preserving their order in `order`.
    Names kept;
    for (const auto& name : order) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) kept.push_back(name);
    }
    return kept;
}

TEST(ListSection, KeepsFoldersAndLinksToFolders) {
    TempDir dir;
    test::make_dirs(dir / "content/posts");
    test::make_dirs(dir / "content/.git");
    test::make_dirs(dir / "content/a.md");
    test::make_dirs(dir / "elsewhere");
    test::write_file(dir / "content/_index.md", "x");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "content/linked");
    // A broken link and a link to a file must be left out. A hidden folder, a folder named like a
    // file, and a link to a folder are kept.
    std::filesystem::create_symlink(dir / "nowhere", dir / "content/broken");
    std::filesystem::create_symlink(dir / "content/_index.md", dir / "content/file-link");
    const Names expected = only(delivery_order(dir / "content"), {"posts", ".git", "a.md", "linked"});
    // The root is accepted both with and without a trailing slash.
    for (const std::string& root : {dir.path(), dir.path() + "/"}) {
        const auto listed = list_section(root);
        ASSERT_TRUE(listed.ok()) << listed.error();
        EXPECT_EQ(*listed, expected);
    }
}

TEST(ListKonten, KeepsRegularFilesWithTheMdExtension) {
    TempDir dir;
    const std::string section = dir / "content/posts";
    test::make_dirs(section);
    // Only exact lowercase ".md" endings with something before them count. ".md" alone, "a.MD",
    // ".markdown" and "a.md.bak" are left out.
    for (const char* name : {"a.md", "a.b.md", ".notes.md", "a.MD", "a.markdown", ".md", "md", "a.md.bak", "amd"}) {
        test::write_file(section + "/" + name, "x");
    }
    test::make_dirs(section + "/folder.md");
    // A link to a regular .md file is kept; a folder named folder.md and a broken link are not.
    std::filesystem::create_symlink(section + "/a.md", section + "/link.md");
    std::filesystem::create_symlink(section + "/gone.md", section + "/broken.md");
    const auto listed = list_konten(dir.path(), "posts");
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(*listed, only(delivery_order(section), {"a.md", "a.b.md", ".notes.md", "link.md"}));
}

TEST(ListKonten, EmptyAndAbsoluteSections) {
    TempDir dir;
    test::make_dirs(dir / "content/posts");
    test::write_file(dir / "content/_index.md", "x");
    test::make_dirs(dir / "other");
    test::write_file(dir / "other/z.md", "x");
    // An empty section lists content itself, and an absolute section ignores the root. An empty
    // folder gives an empty list rather than a failure.
    EXPECT_EQ(*list_konten(dir.path(), ""), Names{"_index.md"});
    EXPECT_EQ(*list_konten("/unused", dir / "other"), Names{"z.md"});
    EXPECT_EQ(*list_konten(dir.path(), "posts"), Names{});
}

TEST(ListTheme, LeavesOutOnlySrc) {
    TempDir dir;
    // Only the exact name "src" is dropped. "Src", "src2" and an empty folder stay, and the plain
    // README file is left out.
    for (const char* name : {"ananke", "src", "Src", "src2", "empty"}) test::make_dirs(dir / ("themes/" + std::string(name)));
    test::write_file(dir / "themes/ananke/theme.toml", "x");
    test::write_file(dir / "themes/README", "x");
    const auto listed = list_theme(dir.path());
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(*listed, only(delivery_order(dir / "themes"), {"ananke", "Src", "src2", "empty"}));
}

TEST(Listings, NamesThatAreNotUtf8GetReplacementCharacters) {
    TempDir dir;
    test::make_dirs(dir / "content/s\xff" "x");
    test::write_file(dir / "content/a\xc3.md", "x");
    // Each invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(*list_section(dir.path()), Names{"s\xEF\xBF\xBDx"});
    EXPECT_EQ(*list_konten(dir.path(), ""), Names{"a\xEF\xBF\xBD.md"});
    EXPECT_EQ(invoke("list_konten", R"({"hugoRootPath":)" + test::quoted(dir.path()) + R"(,"section":""})").json,
              "[\"a\xEF\xBF\xBD.md\"]");
}

TEST(Listings, EmptyFoldersGiveEmptyLists) {
    TempDir dir;
    test::make_dirs(dir / "content");
    test::make_dirs(dir / "themes");
    EXPECT_EQ(invoke("list_section", R"({"path":)" + test::quoted(dir.path()) + "}").json, "[]");
    EXPECT_EQ(invoke("list_theme", R"({"path":)" + test::quoted(dir.path()) + "}").json, "[]");
}

TEST(Listings, AFolderThatCannotBeOpenedGivesTheFailureText) {
    TempDir dir;
    test::write_file(dir / "plain", "x");
    const std::string root = dir.path();
    struct Case {
        Result<Names> listed;
        std::string text;
    };
    // Failure texts end with the OS message, its "(os error N)" number and a trailing space.
    const std::string missing = "No such file or directory (os error 2) ";
    const Case cases[] = {
        {list_section(root), "Gagal Membaca direktori " + root + "/content: " + missing},
        {list_theme(root + "/"), "Gagal Membaca direktori " + root + "/themes: " + missing},
        {list_konten(root, "posts"), "Gagal Membaca direktori " + root + "/content/posts: " + missing},
        {list_konten("", "/" + root.substr(1) + "/plain"),
         "Gagal Membaca direktori " + root + "/plain: Not a directory (os error 20) "},
        {list_section(std::string("/a\0b", 4)),
         "Gagal Membaca direktori " + std::string("/a\0b", 4) + "/content: file name contained an unexpected NUL byte "},
        {list_section("/" + std::string(5000, 'x')),
         "Gagal Membaca direktori /" + std::string(5000, 'x') + "/content: File name too long (os error 36) "},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.listed.ok());
        EXPECT_EQ(c.listed.error(), c.text);
    }
    EXPECT_EQ(invoke("list_section", R"({"path":"/a\u0000b"})").json,
              "\"Gagal Membaca direktori /a\\u0000b/content: file name contained an unexpected NUL byte \"");
}

TEST(Listings, ManyEntriesAllArrive) {
    TempDir dir;
    test::make_dirs(dir / "content/posts");
    Names made;
    // 500 files, enough that a listing cut short would show up, must all arrive, in readdir order.
    for (int i = 0; i < 500; ++i) {
        made.push_back("p" + std::to_string(i) + ".md");
        test::write_file(dir / ("content/posts/" + made.back()), "");
    }
    const auto listed = list_konten(dir.path(), "posts");
    EXPECT_EQ(*listed, delivery_order(dir / "content/posts"));
    EXPECT_EQ(sorted(*listed), sorted(made));
}

}  // namespace
}  // namespace ruvo
