// The joining rule and the per-user base folders.
#include "support/paths.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <tuple>

#include "support.hpp"

namespace ruvo {
namespace {

// Joining one part at a time tests join_path with single parts: a part that starts with "/" throws
// away what came before, an empty part adds only a separator, and "..", "." and doubled slashes
// stay as written.
TEST(JoinPath, AppendsReplacesAndNormalisesNothing) {
    struct Case {
        std::string first;
        std::vector<std::string> rest;
        std::string joined;
    };
    const Case cases[] = {
        {"/a", {"b", "c"}, "/a/b/c"},
        {"/a/", {"b"}, "/a/b"},
        {"/a", {"/b", "c"}, "/b/c"},
        {"/a", {"b", "/"}, "/"},
        {"", {"b"}, "b"},
        {"", {""}, ""},
        {"/a", {""}, "/a/"},
        {"/a", {"", "b"}, "/a/b"},
        {"/a", {"..", ".", "b//"}, "/a/.././b//"},
        {"a//", {"b"}, "a//b"},
        {"/a", {"b/"}, "/a/b/"},
    };
    for (const Case& c : cases) {
        std::string joined = c.first;
        for (const std::string& part : c.rest) joined = join_path(joined, {part});
        EXPECT_EQ(joined, c.joined) << c.first;
    }
    // Several parts given in one call are joined in order.
    EXPECT_EQ(join_path("/root", {"content", "posts", "a.md"}), "/root/content/posts/a.md");
}

// The settings folder and the web view's data folder are found by one rule.
TEST(UserBaseFolder, TheVariableThenHomeThenThePasswordEntry) {
    // The password entry's home is the last fallback, so cases without a usable HOME expect a
    // folder built from this user's real entry.
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string password_home = entry->pw_dir;
    struct Case {
        const char* value;  // of the variable; null: unset
        const char* home;   // null: unset
        std::string folder;
    };
    // Both variables follow the same rule, each with its own folder below home.
    for (const auto& [variable, below] : {std::pair{"XDG_CONFIG_HOME", std::string(".config")},
                                          std::pair{"XDG_DATA_HOME", std::string(".local/share")}}) {
        // An absolute value is used as given, trailing slash kept; a relative or empty value is
        // ignored; next comes HOME, whose trailing slash is not doubled; an empty or unset HOME
        // falls through to the password entry.
        for (const Case& c : std::vector<Case>{
                 {"/x/y", "/home/u", "/x/y"},
                 {"/x/y/", nullptr, "/x/y/"},
                 {"relative/y", "/home/u", "/home/u/" + below},
                 {"", "/home/u", "/home/u/" + below},
                 {nullptr, "/home/u", "/home/u/" + below},
                 {nullptr, "/home/u/", "/home/u/" + below},
                 {nullptr, "", password_home + "/" + below},
                 {"relative", nullptr, password_home + "/" + below},
             }) {
            test::ScopedEnv set(variable, c.value);
            test::ScopedEnv home("HOME", c.home);
            EXPECT_EQ(user_base_folder(variable, below).value_or("<none>"), c.folder)
                << variable << "=" << (c.value ? c.value : "<unset>") << " HOME=" << (c.home ? c.home : "<unset>");
        }
    }
}

// make_folders answers 0 or an errno value: it makes every missing parent, answers 0 again for a
// folder already there, accepts doubled and trailing slashes, and gives EEXIST when a file holds
// the name and ENOTDIR when a file stands on the way.
TEST(MakeFolders, MakesEveryMissingParentAndLeavesAFolderThatIsThere) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    const struct {
        std::string path;
        int answer;
    } cases[] = {
        {dir / "a/b/c", 0},
        {dir / "a/b/c", 0},
        {dir / "a//d/", 0},
        {dir / "file", EEXIST},
        {dir / "file/below", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(make_folders(c.path, 0700), c.answer);
        if (c.answer == 0) EXPECT_TRUE(is_directory(c.path));
    }
}

}  // namespace
}  // namespace ruvo
