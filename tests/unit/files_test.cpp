// The joining rule and the safe replace shared by every command that writes a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "files.hpp"
#include "os_error.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::TempDir;

// Sorted names in a folder, so a test can see that nothing beside the target file, such as a
// temporary file, was left behind.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the setuid, setgid and sticky bits along with the permission bits. It answers 0 when stat
// fails.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The cases show no normalising: an absolute part replaces everything before it, an empty part
// adds a trailing separator, and ".." and doubled slashes stay as written.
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
        // Joins one part at a time to test the pairwise rule. The last check passes several parts
        // in one call.
        for (const std::string& part : c.rest) joined = join_path(joined, {part});
        EXPECT_EQ(joined, c.joined) << c.first;
    }
    EXPECT_EQ(join_path("/root", {"content", "posts", "a.md"}), "/root/content/posts/a.md");
}

TEST(ReplaceFile, KeepsPermissionBitsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string file = dir / "a.md";
    test::write_file(file, "old text");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(replace_file(file, "new").ok());
    EXPECT_EQ(test::read_file(file), "new");
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.md"});
}

TEST(ReplaceFile, AMissingFileIsCreatedInPlace) {
    TempDir dir;
    const std::string file = dir / "new.json";
    ASSERT_TRUE(replace_file(file, "x").ok());
    EXPECT_EQ(test::read_file(file), "x");
    // umask can only be read by setting it, so the old mask is restored at once. A new file is
    // expected to have 0666 with the mask cleared.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(file), 0666u & ~mask);
    // A missing parent folder fails with the system's errno 2 text.
    EXPECT_EQ(replace_file(dir / "no/such/folder", "x").error(), "No such file or directory (os error 2)");
}

TEST(ReplaceFile, ALinkStaysALinkAndItsTargetChanges) {
    TempDir dir;
    test::make_dirs(dir / "real");
    test::write_file(dir / "real/target.md", "old");
    std::filesystem::create_symlink(dir / "real/target.md", dir / "link.md");
    // link2.md points to link.md, which points to the target, so the replace must follow both
    // links.
    std::filesystem::create_symlink("link.md", dir / "link2.md");
    ASSERT_TRUE(replace_file(dir / "link2.md", "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.md"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.md"));
    EXPECT_EQ(test::read_file(dir / "real/target.md"), "new");
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"target.md"});
}

// Writing to /dev/full fails with errno 28, and the device is not swapped for a regular file.
// /dev/null takes the write.
TEST(ReplaceFile, ADeviceIsWrittenInPlaceAndItsFailureReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(replace_file("/dev/full", "text").error(), "No space left on device (os error 28)");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_TRUE(replace_file("/dev/null", "text").ok());
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    test::make_dirs(dir / "f");
    const std::string file = dir / "f/a.md";
    test::write_file(file, "old");
    // A folder in the place of the file, and a path with NUL, fail before writing.
    EXPECT_EQ(replace_file(dir / "f", "x").error(), "Is a directory (os error 21)");
    // The length 8 keeps the embedded NUL, which a plain C string would cut off.
    EXPECT_EQ(replace_file(std::string("/tmp/a\0b", 8), "x").error(), std::string(kNulInPath));
    EXPECT_EQ(test::read_file(file), "old");
    EXPECT_EQ(entries(dir / "f"), std::vector<std::string>{"a.md"});
}

TEST(ReadTextFile, ReadsUtf8AndRefusesTheRest) {
    TempDir dir;
    test::write_file(dir / "ok", "é\n");
    test::write_file(dir / "bad", "\xc3(");
    EXPECT_EQ(*read_text_file(dir / "ok"), "é\n");
    EXPECT_EQ(read_text_file(dir / "bad").error(), std::string(kNotUtf8));
    EXPECT_EQ(read_text_file(dir / "missing").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_text_file(dir.path()).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace ruvo
