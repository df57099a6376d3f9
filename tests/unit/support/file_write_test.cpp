// The joining rule, the bounded reads, the safe replace and the tree remover shared by every command.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <tuple>
#include <vector>

#include "support.hpp"
#include "support/file_read.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/tree_removal.hpp"

namespace ruvo {
namespace {

using test::TempDir;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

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
    EXPECT_EQ(join_path("/root", {"content", "posts", "a.md"}), "/root/content/posts/a.md");
}

// The settings folder and the web view's data folder are found by one rule.
TEST(UserBaseFolder, TheVariableThenHomeThenThePasswordEntry) {
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string password_home = entry->pw_dir;
    struct Case {
        const char* value;  // of the variable; null: unset
        const char* home;   // null: unset
        std::string folder;
    };
    for (const auto& [variable, below] : {std::pair{"XDG_CONFIG_HOME", std::string(".config")},
                                          std::pair{"XDG_DATA_HOME", std::string(".local/share")}}) {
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

TEST(ArticlePath, JoinsByThePathRule) {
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
            return c.rename_fails ? EXDEV : 0;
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
              kTemporaryPrefix.size() + kTemporaryRandomLetters + kTemporarySuffix.size());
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

TEST(ReadTextFile, ReadsUtf8AndRefusesTheRest) {
    TempDir dir;
    test::write_file(dir / "ok", "é\n");
    test::write_file(dir / "bad", "\xc3(");
    EXPECT_EQ(*read_text_file(dir / "ok", kConfigSizeLimit), "é\n");
    EXPECT_EQ(read_text_file(dir / "bad", kConfigSizeLimit).error(), std::string(kNotUtf8));
    EXPECT_EQ(read_text_file(dir / "missing", kConfigSizeLimit).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_text_file(dir.path(), kConfigSizeLimit).error(), "Is a directory (os error 21)");
}

// The limit holds for the bytes read, not for the size a file claims: kernel
// files claim nothing and may be short or never end.
TEST(ReadTextFile, StopsAtTheLimitWhateverTheFileClaims) {
    TempDir dir;
    test::write_file(dir / "ten", "0123456789");
    test::write_file(dir / "eleven", "0123456789a");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        size_t limit;
        std::string outcome;  // the text, or the failure in angle brackets
    };
    const Case cases[] = {
        {dir / "ten", 10, "0123456789"},
        {dir / "eleven", 10, "<" + os_error_text(EFBIG) + ">"},
        {"/proc/self/pagemap", 100000, "<" + os_error_text(EFBIG) + ">"},
        {"/dev/zero", 100000, "<" + os_error_text(EINVAL) + ">"},
        {dir / "fifo", 100000, "<" + os_error_text(EINVAL) + ">"},
        {"/proc/self/comm", 100000, "ruvo_unit_tests\n"},
    };
    for (const Case& c : cases) {
        const std::string outcome = test::in_bounded_child([&] {
            const Result<std::string> text = read_text_file(c.path, c.limit);
            return text ? *text : "<" + text.error() + ">";
        });
        EXPECT_EQ(outcome, c.outcome) << c.path;
    }
}

// A prefix read keeps to the whole-file rules for what it reads and stops where
// the caller's end says: a long or never-ending rest is never read.
TEST(ReadTextPrefix, StopsAtTheEndItIsToldAndKeepsTheWholeFileRules) {
    TempDir dir;
    test::write_file(dir / "lines", "one\ntwo\nthree");
    test::write_file(dir / "bad-rest", "one\n\xc3(");
    test::write_file(dir / "bad-start", "\xc3(\n");
    test::write_file(dir / "long", "one\n");
    ASSERT_EQ(::truncate((dir / "long").c_str(), 1 << 20), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const PrefixEnd first_line = [](std::string_view text) {
        const size_t end = text.find('\n');
        return end == std::string_view::npos ? end : end + 1;
    };
    const PrefixEnd never = [](std::string_view) { return std::string_view::npos; };
    struct Case {
        std::string path;
        size_t limit;
        const PrefixEnd* end;
        std::string outcome;  // the text, or the failure in angle brackets
    };
    const Case cases[] = {
        {dir / "lines", 100, &first_line, "one\n"},
        {dir / "lines", 100, &never, "one\ntwo\nthree"},
        {dir / "lines", 3, &first_line, "<" + os_error_text(EFBIG) + ">"},
        {dir / "lines", 4, &first_line, "one\n"},
        {dir / "bad-rest", 100, &first_line, "one\n"},
        {dir / "bad-start", 100, &first_line, "<" + std::string(kNotUtf8) + ">"},
        // Claiming more than the limit is no refusal when the start is short.
        {dir / "long", 100, &first_line, "one\n"},
        {dir / "long", 100, &never, "<" + os_error_text(EFBIG) + ">"},
        {"/proc/self/pagemap", 100000, &first_line, "<" + os_error_text(EFBIG) + ">"},
        {"/dev/zero", 100000, &first_line, "<" + os_error_text(EINVAL) + ">"},
        {dir / "fifo", 100000, &first_line, "<" + os_error_text(EINVAL) + ">"},
        {dir.path(), 100000, &first_line, "<" + os_error_text(EISDIR) + ">"},
    };
    for (const Case& c : cases) {
        const std::string outcome = test::in_bounded_child([&] {
            const Result<std::string> text = read_text_prefix(c.path, c.limit, *c.end);
            return text ? *text : "<" + text.error() + ">";
        });
        EXPECT_EQ(outcome, c.outcome) << c.path << " " << c.limit;
    }
}

// Reading a kernel file to the configuration limit takes well under a second
// alone, but much longer on a machine busy with sanitizer builds.
constexpr int kBusyMachineDeadline = 30000;

// A link to a device, a kernel file that never ends, a FIFO and a huge sparse
// file, met where a cloned site puts them, through the real commands: each
// answers its failure at once, in a child that may not take gigabytes.
TEST(HostileFiles, CommandsRefuseThemQuickly) {
    TempDir dir;
    const std::string kinds[] = {"zero", "pagemap", "fifo", "huge"};
    const auto place = [&](const std::string& path, const std::string& kind, off_t huge_size) {
        test::make_dirs(std::filesystem::path(path).parent_path());
        if (kind == "zero") std::filesystem::create_symlink("/dev/zero", path);
        if (kind == "pagemap") std::filesystem::create_symlink("/proc/self/pagemap", path);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (kind == "huge") {
            test::write_file(path, "---\ntitle: x\n---\n");
            ASSERT_EQ(::truncate(path.c_str(), huge_size), 0);
        }
    };
    const std::string site = dir / "site";
    for (const std::string& kind : kinds) {
        place(dir / kind + "/config.toml", kind, (off_t{16} << 20) + 1);
        place(site + "/content/posts/" + kind + ".md", kind, (off_t{512} << 20) + 1);
        place(dir / kind + "-settings/com.tovarel.ruvo/ruvo-config.json", kind, (off_t{16} << 20) + 1);
    }
    const auto lead = [](std::string lead_in, int error_number) {
        return test::quoted(lead_in + os_error_text(error_number));
    };
    const auto article = [&](const std::string& kind) {
        return Json{{"hugoRootPath", site}, {"section", "posts"}, {"fileName", kind + ".md"}};
    };
    const auto article_read = [&](const std::string& kind, int error_number) {
        return lead("Gagal membaca file " + site + "/content/posts/" + kind + ".md: ", error_number);
    };
    struct Case {
        std::string command;
        Json arguments;
        std::string settings_kind;  // the kind at the settings file, if any
        std::string answer;
    };
    std::vector<Case> cases;
    const int read_errors[] = {EINVAL, EFBIG, EINVAL, EFBIG};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const std::string& kind = kinds[i];
        const int error_number = read_errors[i];
        cases.push_back({"get_theme", Json{{"path", dir / kind}}, "", lead("Gagal membaca file: ", error_number)});
        // Reading a kernel file to the article limit touches half a gigabyte; the
        // reader's own test above stops a never-ending file at a smaller limit.
        if (kind != "pagemap") cases.push_back({"baca_konten", article(kind), "", article_read(kind, error_number)});
        cases.push_back({"muat_konfigurasi", Json::object(), kind, lead("Gagal membaca file konfigurasi: ", error_number)});
    }
    cases.push_back({"set_theme", Json{{"path", dir / "zero"}, {"namaTheme", "a"}}, "",
                     lead("Gagal membaca file: ", EINVAL)});
    cases.push_back({"set_theme", Json{{"path", dir / "fifo"}, {"namaTheme", "a"}}, "",
                     lead("Gagal membaca file: ", EINVAL)});
    // Writing keeps to the file in place; a FIFO nobody reads refuses at once.
    cases.push_back({"simpan_konfigurasi", Json{{"config", Json::object()}}, "fifo",
                     lead("Gagal menyimpan file konfigurasi: ", ENXIO)});
    Json saved = article("fifo");
    saved["data"] = Json{{"frontMatter", {{"title", "T"}, {"date", "2024-01-01"}, {"draft", false}}}, {"konten", "x"}};
    cases.push_back({"simpan_konten", saved, "",
                     lead("Gagal menyimpan file " + site + "/content/posts/fifo.md: ", ENXIO)});
    // Listing looks at each entry's type only: the kernel file and the huge one
    // are regular files and listed, the device and the FIFO are not.
    cases.push_back({"list_konten", Json{{"hugoRootPath", site}, {"section", "posts"}}, "", ""});
    for (const Case& c : cases) {
        const std::string answer = test::in_bounded_child([&] {
            const std::string home = dir / (c.settings_kind.empty() ? "none" : c.settings_kind) + "-settings";
            test::ScopedEnv config_home("XDG_CONFIG_HOME", home.c_str());
            return test::invoke(c.command, c.arguments.dump()).json;
        }, kBusyMachineDeadline);
        if (c.command == "list_konten") {
            Json names = Json::parse(answer, nullptr, false);
            ASSERT_TRUE(names.is_array()) << answer;
            std::vector<std::string> sorted = names.get<std::vector<std::string>>();
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::vector<std::string>{"huge.md", "pagemap.md"}));
            continue;
        }
        EXPECT_EQ(answer, c.answer) << c.command << " " << c.arguments.dump() << " " << c.settings_kind;
    }
}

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
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept", "plain"}));
    EXPECT_EQ(entries(dir / "kept"), (std::vector<std::string>{"file", "folder"}));
}

}  // namespace
}  // namespace ruvo
