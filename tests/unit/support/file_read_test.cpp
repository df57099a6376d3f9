// The bounded reads: whole files, starts of files and the hostile files a cloned site may hold.
#include "support/file_read.hpp"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support.hpp"
#include "support/os_error.hpp"

namespace ruvo {
namespace {

using test::TempDir;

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

}  // namespace
}  // namespace ruvo
