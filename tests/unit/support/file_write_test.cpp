// Writing files in place and replacing them whole through a temporary.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "support.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/posix_owners.hpp"

namespace ruvo {
namespace {

using test::TempDir;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool carries_mark(const std::string& path) { return ::lgetxattr(path.c_str(), kTemporaryMark, nullptr, 0) >= 0; }

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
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

// A text given in parts is one file; a write that stops in any part leaves the
// old file as it was and nothing beside it.
TEST(ReplaceFile, WritesATextInPartsAsOneFile) {
    TempDir dir;
    const std::string file = dir / "a.md";
    test::write_file(file, "old text");
    ASSERT_TRUE(replace_file(file, {"head\n", "", "body"}).ok());
    EXPECT_EQ(test::read_file(file), "head\nbody");
    const std::string head(1000, 'h'), body(1000, 'b');
    // The limit at the end of the first part, and inside the second.
    for (const long limit : {1000L, 1500L}) {
        test::write_file(file, "old text");
        EXPECT_TRUE(test::in_child_with_file_size_limit(
            limit, [&] { return replace_file(file, {head, body}).error() == os_error_text(EFBIG); }))
            << limit;
        EXPECT_EQ(test::read_file(file), "old text") << limit;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.md"}) << limit;
    }
    // A new file written in parts is written whole or not at all.
    ASSERT_TRUE(replace_file(dir / "new.md", {head, body}).ok());
    EXPECT_EQ(test::read_file(dir / "new.md"), head + body);
    EXPECT_TRUE(test::in_child_with_file_size_limit(
        1500, [&] { return replace_file(dir / "other.md", {head, body}).error() == os_error_text(EFBIG); }));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.md"));
}

// Neither a write nor a rename that fails leaves a temporary beside the old
// file: not the name the unnamed file was linked to, nor the named file of file
// systems without unnamed files.
TEST(ReplaceFile, AFailedWriteOrRenameLeavesNoTemporary) {
    TempDir dir;
    const std::string file = dir / "a.md";
    struct Case {
        const char* name;
        bool named;
        bool rename_fails;
    };
    const Case cases[] = {
        {"unnamed file, write fails", false, false},
        {"unnamed file, rename fails", false, true},
        {"named file, write fails", true, false},
        {"named file, rename fails", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, "old text");
        std::vector<std::string> before_rename;
        std::string temporary;
        ReplaceTrial trial;
        trial.without_unnamed_files = c.named;
        trial.before_rename = [&](const std::string& path) {
            before_rename = entries(dir.path());
            temporary = path;
            return c.rename_fails ? Status(os_failure(EXDEV)) : success();
        };
        if (c.rename_fails) {
            EXPECT_EQ(replace_file(file, "new text", trial).error(), os_error_text(EXDEV));
            // The temporary was there, short and hidden, until the failure.
            ASSERT_EQ(before_rename.size(), 2u);
            EXPECT_TRUE(is_temporary_name(before_rename[0])) << before_rename[0];
            EXPECT_EQ(temporary, dir / before_rename[0]);
        } else {
            EXPECT_TRUE(test::in_child_with_file_size_limit(
                1024, [&] { return replace_file(file, std::string(100000, 'x'), trial).error() == os_error_text(EFBIG); }));
        }
        EXPECT_EQ(test::read_file(file), "old text");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.md"});
    }
}

// Only names of the one temporary form count as the program's own: a save
// removes nothing else from its folder.
TEST(TemporaryName, IsOneShortFormOnly) {
    const std::pair<std::string, bool> cases[] = {
        {".ruvo-abcdefABC012.tmp", true},
        {".ruvo-abcdefABC01.tmp", false},
        {".ruvo-abcdefABC0123.tmp", false},
        {".ruvo-abcdef-BC012.tmp", false},
        {"ruvo-abcdefABC012.tmp", false},
        {".ruvo-abcdefABC012.md", false},
        {".a.md.ruvo-abc123", false},
    };
    for (const auto& [name, own] : cases) EXPECT_EQ(is_temporary_name(name), own) << name;
    EXPECT_EQ(std::string(".ruvo-abcdefABC012.tmp").size(),
              kTemporaryPrefix.size() + kTemporaryNameLetters + kTemporarySuffix.size());
}

// A save of a file, and the creation of one, removes what a killed save of that
// same file left under its temporary names, and nothing else: not a file that
// lacks the mark (the writer's), not one whose lock a running save holds, not
// another file's leftover, not a link. Whatever stays, the save goes on under
// the next name, marked until it is the target.
TEST(ReplaceFile, RemovesOnlyUnlockedMarkedLeftoversOfTheSameFile) {
    struct Case {
        const char* name;
        const char* of_file;
        bool marked;
        bool locked;
        bool link;
        bool removed;
    };
    const Case cases[] = {
        {"a killed save's leftover", "a.md", true, false, false, true},
        {"a writer's file of the name", "a.md", false, false, false, false},
        {"a save still writing", "a.md", true, true, false, false},
        {"another file's leftover", "b.md", true, false, false, false},
        {"a link to a marked file", "a.md", true, false, true, false},
    };
    enum class Way { unnamed, named, created };
    for (const Case& c : cases) {
        for (const Way way : {Way::unnamed, Way::named, Way::created}) {
            SCOPED_TRACE(std::string(c.name) + ", way " + std::to_string(static_cast<int>(way)));
            TempDir dir;
            const std::string file = dir / "a.md";
            if (way != Way::created) test::write_file(file, "old");
            const std::string left = dir / temporary_name(c.of_file, 0);
            const std::string marked = c.link ? dir / "linked.txt" : left;
            test::write_file(marked, "left");
            if (c.marked) {
                ASSERT_EQ(::setxattr(marked.c_str(), kTemporaryMark, "1", 1, 0), 0);
            }
            if (c.link) std::filesystem::create_symlink("linked.txt", left);
            OwnedFd holder(c.locked ? ::open(left.c_str(), O_RDONLY | O_CLOEXEC) : -1);
            if (c.locked) {
                ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
            }

            std::string temporary;
            bool temporary_marked = false;
            ReplaceTrial trial;
            trial.without_unnamed_files = way == Way::named;
            trial.before_rename = [&](const std::string& path) {
                temporary = path;
                temporary_marked = carries_mark(path);
                return success();
            };
            ASSERT_TRUE(replace_file(file, "new", trial).ok());
            EXPECT_EQ(test::read_file(file), "new");
            EXPECT_FALSE(carries_mark(file));
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(left)), !c.removed);
            if (!c.removed) {
                EXPECT_EQ(test::read_file(left), "left");
            }
            if (way != Way::created) {
                const bool name_taken = !c.removed && std::string(c.of_file) == "a.md";
                EXPECT_EQ(temporary, dir / temporary_name("a.md", name_taken ? 1 : 0));
                EXPECT_TRUE(temporary_marked);
            }
            std::vector<std::string> expected = {"a.md"};
            if (!c.removed) expected.push_back(temporary_name(c.of_file, 0));
            if (c.link) expected.push_back("linked.txt");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entries(dir.path()), expected);
        }
    }
}

// The names are derived from the target's name alone, so that a later run finds
// them; each attempt has its own, all of the one short form, for any name a
// folder can hold, and a file of the longest name is saved.
TEST(TemporaryName, IsDerivedFromTheTargetAndFitsEveryName) {
    const std::string longest(255, 'x');
    for (const std::string& target : {std::string("a.md"), std::string("b.md"), longest}) {
        std::vector<std::string> names;
        for (int attempt = 0; attempt < kLeftoverNames; ++attempt) {
            names.push_back(temporary_name(target, attempt));
            EXPECT_TRUE(is_temporary_name(names.back())) << names.back();
            EXPECT_EQ(temporary_name(target, attempt), names.back());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << target;
    }
    EXPECT_NE(temporary_name("a.md", 0), temporary_name("b.md", 0));
    for (const bool named : {false, true}) {
        TempDir dir;
        const std::string file = dir / longest;
        test::write_file(file, "old");
        ReplaceTrial trial;
        trial.without_unnamed_files = named;
        ASSERT_TRUE(replace_file(file, "new", trial).ok()) << named;
        EXPECT_EQ(test::read_file(file), "new");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{longest});
    }
}

TEST(ReplaceFile, AMissingFileIsCreatedInPlace) {
    TempDir dir;
    const std::string file = dir / "new.json";
    ASSERT_TRUE(replace_file(file, "x").ok());
    EXPECT_EQ(test::read_file(file), "x");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(file), 0666u & ~mask);
    EXPECT_EQ(replace_file(dir / "no/such/folder", "x").error(), "No such file or directory (os error 2)");
}

TEST(ReplaceFile, ALinkStaysALinkAndItsTargetChanges) {
    TempDir dir;
    test::make_dirs(dir / "real");
    test::write_file(dir / "real/target.md", "old");
    std::filesystem::create_symlink(dir / "real/target.md", dir / "link.md");
    std::filesystem::create_symlink("link.md", dir / "link2.md");
    ASSERT_TRUE(replace_file(dir / "link2.md", "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.md"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.md"));
    EXPECT_EQ(test::read_file(dir / "real/target.md"), "new");
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"target.md"});
}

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
    EXPECT_EQ(replace_file(std::string("/tmp/a\0b", 8), "x").error(), std::string(kNulInPath));
    EXPECT_EQ(test::read_file(file), "old");
    EXPECT_EQ(entries(dir / "f"), std::vector<std::string>{"a.md"});
}

TEST(ReplaceFile, KeepsTheOwnerWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
    TempDir dir;
    const std::string file = dir / "a.md";
    test::write_file(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(replace_file(file, "new").ok());
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(test::read_file(file), "new");
}

// A FIFO is written in place like a device, but one that nobody reads refuses
// at once instead of holding the caller for ever.
TEST(WriteFileInPlace, AFifoWithoutReaderFailsAtOnceAndOneWithAReaderIsWritten) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(test::in_bounded_child([&] {
                  const Status written = replace_file(fifo, "text");
                  return written ? std::string("written") : written.error();
              }),
              os_error_text(ENXIO));
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(replace_file(fifo, "text").ok());
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "text");
    ::close(reader);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"fifo"});
}

// A new file that cannot be written whole is not left behind shortened.
TEST(WriteFileInPlace, AFailedWriteOfANewFileRemovesIt) {
    TempDir dir;
    const std::string file = dir / "new.md";
    EXPECT_TRUE(test::in_child_with_file_size_limit(
        1024, [&] { return replace_file(file, std::string(100000, 'x')).error() == os_error_text(EFBIG); }));
    EXPECT_TRUE(entries(dir.path()).empty());
    // An existing file written in place is not removed by a failure.
    EXPECT_EQ(replace_file("/dev/full", "x").error(), os_error_text(ENOSPC));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace ruvo
