// Removing a folder with everything below it, links never followed.
#include "support/tree_removal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.hpp"
#include "support/os_error.hpp"

namespace ruvo {
namespace {

using test::TempDir;

// A tree goes with everything in it; a link, at the top or inside, goes itself
// and what it points to stays. Anything else at the top stays and answers why.
TEST(RemoveTree, RemovesFoldersAndLinksButNeverWhatLinksPointTo) {
    TempDir dir;
    test::make_dirs(dir / "kept/folder");
    test::write_file(dir / "kept/file", "x");
    test::make_dirs(dir / "tree/a/b");
    test::write_file(dir / "tree/a/b/c", "x");
    std::filesystem::create_directory_symlink(dir / "kept/folder", dir / "tree/a/to-folder");
    std::filesystem::create_symlink(dir / "kept/file", dir / "tree/to-file");
    std::filesystem::create_symlink(dir / "nowhere", dir / "tree/dangling");
    std::filesystem::create_directory_symlink(dir / "kept/folder", dir / "top-link");
    test::write_file(dir / "plain", "x");
    const std::pair<std::string, int> cases[] = {
        {"tree", 0}, {"top-link", 0}, {"plain", ENOTDIR}, {"missing", ENOENT},
    };
    for (const auto& [name, error_number] : cases) {
        const Status removed = remove_tree(dir / name);
        EXPECT_EQ(removed ? std::string() : removed.error(), error_number ? os_error_text(error_number) : "") << name;
    }
    EXPECT_EQ(test::folder_entries(dir.path()), (std::vector<std::string>{"kept", "plain"}));
    EXPECT_EQ(test::folder_entries(dir / "kept"), (std::vector<std::string>{"file", "folder"}));
}

}  // namespace
}  // namespace ruvo
