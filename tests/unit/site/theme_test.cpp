/*
 * Tests get_theme and set_theme on a site folder: which configuration file they pick, how the
 * theme line is matched and its value read, how set_theme rewrites matching lines or appends one,
 * how the new name is escaped, and that failures leave the file as it was. Each case uses a fresh
 * TempDir and compares whole file texts, so the splitting and joining of lines are checked as
 * well. The last test sends both commands through handle_command with test::invoke.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "site/theme.hpp"
#include "support/os_error.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// One file text, the theme get_theme must answer for it, and the whole file expected after
// set_theme writes baru.
struct ThemeCase {
    const char* name;
    std::string file;
    std::string theme;    // what get_theme answers
    std::string written;  // the file after set_theme with "baru"
};

// A line counts when, after leading blanks, it starts with theme followed by =, or by one blank
// and then =. A no-break space counts as a blank but a byte order mark does not, and the word is
// case-sensitive. Quotes of either kind are stripped from both ends of the value, however many
// there are, and outer blanks are trimmed, but a trailing comment stays in the value.
TEST(Theme, ReadsAndRewritesTheThemeLine) {
    const std::string baru = "theme = \"baru\"";
    // In lookup, a value holding a second = is passed over and the search goes on, an empty value
    // ends it with an empty answer, and otherwise the first valued line wins. Tables are ignored.
    // set_theme rewrites every counted line. Otherwise it splits the text into lines, drops one
    // final line feed and any carriage return before a line feed, joins the lines with line feeds
    // and appends a line feed and the new line. So a = 1, b = 2 with a final line feed becomes
    // those two lines, a line feed and the new line.
    const std::vector<ThemeCase> cases = {
        {"double quotes", "theme = \"ananke\"\n", "ananke", baru},
        {"single quotes", "theme = 'ananke'\n", "ananke", baru},
        {"no quotes", "theme = ananke\n", "ananke", baru},
        {"no blanks", "theme=\"ananke\"", "ananke", baru},
        {"many quotes", "theme = \"'\"ananke'\"\n", "ananke", baru},
        {"indented", "  \ttheme = \"ananke\"  \n", "ananke", baru},
        {"comment after", "theme = \"x\" # the theme\n", "x\" # the theme", baru},
        {"blanks inside quotes", "theme = \" a b \"\n", " a b ", baru},
        {"equals in value then a later line", "theme = \"a=b\"\ntheme = \"second\"\n", "second",
         baru + "\n" + baru},
        {"equals in value only", "theme = \"a=b\"\n", "", baru},
        {"empty value stops", "theme =\ntheme = \"later\"\n", "", baru + "\n" + baru},
        {"list of themes", "theme = [\"a\", \"b\"]\n", "[\"a\", \"b\"]", baru},
        {"commented out", "# theme = \"old\"\n  #theme=\"old\"\ntitle = \"x\"\n", "",
         "# theme = \"old\"\n  #theme=\"old\"\ntitle = \"x\"\n" + baru},
        {"capitalised word", "Theme = \"a\"\n", "", "Theme = \"a\"\n" + baru},
        {"two blanks", "theme  = \"a\"\n", "", "theme  = \"a\"\n" + baru},
        {"tab before equals", "theme\t= \"a\"\n", "", "theme\t= \"a\"\n" + baru},
        {"longer word", "themes = \"a\"\nthemesDir = \"t\"\n", "", "themes = \"a\"\nthemesDir = \"t\"\n" + baru},
        {"no theme line, table last", "title = \"x\"\n[params]\n  a = 1\n", "",
         "title = \"x\"\n[params]\n  a = 1\n" + baru},
        {"theme inside a table", "[params]\ntheme = \"dark\"\n", "dark", "[params]\n" + baru},
        {"empty file", "", "", baru},
        {"final line feed dropped", "a = 1\nb = 2\n", "", "a = 1\nb = 2\n" + baru},
        {"two lines, replaced", "theme = \"x\"\nb = 2\n", "x", baru + "\nb = 2"},
        {"carriage returns", "a = 1\r\ntheme = \"x\"\r\nb = 2\r\n", "x", "a = 1\n" + baru + "\nb = 2"},
        {"lone carriage return stays", "a = 1\rb\ntheme = \"x\"\r", "x", "a = 1\rb\n" + baru},
        {"blank lines kept", "\n\na = 1\n\n", "", "\n\na = 1\n\n" + baru},
        {"byte order mark", "\xEF\xBB\xBFtheme = \"x\"\n", "",
         "\xEF\xBB\xBFtheme = \"x\"\n" + baru},
        {"no-break space indent", "\xC2\xA0theme = \"nb\"", "nb", baru},
        {"first valued line wins", "theme = \"one\"\ntheme = \"two\"", "one", baru + "\n" + baru},
    };
    // Every case gets its own folder, so a rewrite from one case never feeds the next.
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir site;
        write_file(site / "config.toml", c.file);
        Result<std::string> theme = get_theme(site.path());
        ASSERT_TRUE(theme.ok()) << theme.error();
        EXPECT_EQ(*theme, c.theme);
        Result<std::string> set = set_theme(site.path(), "baru");
        ASSERT_TRUE(set.ok()) << set.error();
        EXPECT_EQ(*set, "Berhasil mengubah tema menjadi 'baru' di config.toml");
        EXPECT_EQ(read_file(site / "config.toml"), c.written);
    }
}

// Quote, backslash, tab, backspace, form feed, line feed and carriage return get short escapes.
// Other bytes below 0x20, and 0x7F, become a u escape with four upper-case hex digits. Non-ASCII
// text and the single quote are written unchanged.
TEST(Theme, EscapesTheWrittenNameAsATomlBasicString) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ananke", "theme = \"ananke\""},
        {"", "theme = \"\""},
        {"a\"b", "theme = \"a\\\"b\""},
        {"back\\slash", "theme = \"back\\\\slash\""},
        {"line\nfeed", "theme = \"line\\nfeed\""},
        {"t\tb\bf\fr\r", "theme = \"t\\tb\\bf\\fr\\r\""},
        {std::string("nul\0", 4) + "\x1F\x7F", "theme = \"nul\\u0000\\u001F\\u007F\""},
        {"tema ünik 日本", "theme = \"tema ünik 日本\""},
        {"it's", "theme = \"it's\""},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        TempDir site;
        // The theme line is the last one, so the expected file is the title line plus the new
        // line, with no final line feed.
        write_file(site / "hugo.toml", "title = \"t\"\ntheme = \"old\"\n");
        Result<std::string> set = set_theme(site.path(), name);
        ASSERT_TRUE(set.ok()) << set.error();
        // The answer quotes the raw name, not its escaped form.
        EXPECT_EQ(*set, "Berhasil mengubah tema menjadi '" + name + "' di hugo.toml");
        EXPECT_EQ(read_file(site / "hugo.toml"), "title = \"t\"\n" + line);
    }
}

TEST(Theme, FindsTheConfigurationFile) {
    {
        // config.toml is tried first, and only the chosen file is rewritten.
        SCOPED_TRACE("config.toml wins over hugo.toml");
        TempDir site;
        write_file(site / "config.toml", "theme = \"c\"\n");
        write_file(site / "hugo.toml", "theme = \"h\"\n");
        EXPECT_EQ(*get_theme(site.path()), "c");
        EXPECT_EQ(*set_theme(site.path(), "n"), "Berhasil mengubah tema menjadi 'n' di config.toml");
        EXPECT_EQ(read_file(site / "config.toml"), "theme = \"n\"");
        EXPECT_EQ(read_file(site / "hugo.toml"), "theme = \"h\"\n");
    }
    {
        SCOPED_TRACE("root with a trailing slash");
        TempDir site;
        write_file(site / "hugo.toml", "theme = \"h\"\n");
        EXPECT_EQ(*get_theme(site.path() + "/"), "h");
    }
    {
        // A folder named config.toml is still chosen and its read fails with EISDIR, so hugo.toml
        // is not reached.
        SCOPED_TRACE("a folder named config.toml hides hugo.toml");
        TempDir site;
        test::make_dirs(site / "config.toml");
        write_file(site / "hugo.toml", "theme = \"h\"\n");
        EXPECT_EQ(get_theme(site.path()).error(), "Gagal membaca file: " + os_error_text(21));
        EXPECT_EQ(set_theme(site.path(), "n").error(), "Gagal membaca file: " + os_error_text(21));
    }
    {
        // A link to nothing does not count as config.toml, so the lookup moves on to hugo.toml.
        SCOPED_TRACE("a broken link does not count");
        TempDir site;
        ASSERT_EQ(::symlink((site / "nowhere").c_str(), (site / "config.toml").c_str()), 0);
        write_file(site / "hugo.toml", "theme = \"h\"\n");
        EXPECT_EQ(*get_theme(site.path()), "h");
    }
    {
        SCOPED_TRACE("neither file");
        TempDir site;
        // The two commands use different messages for a missing file, and a missing site folder
        // gets the same answer as an empty one.
        EXPECT_EQ(get_theme(site.path()).error(), "File konfigurasi tidak ditemukan.");
        EXPECT_EQ(set_theme(site.path(), "n").error(),
                  "File konfigurasi (config.toml atau hugo.toml) tidak ditemukan.");
        EXPECT_EQ(get_theme(site / "missing").error(), "File konfigurasi tidak ditemukan.");
    }
    {
        SCOPED_TRACE("not UTF-8");
        TempDir site;
        // Invalid UTF-8 fails both commands at the reading step, and set_theme writes nothing.
        write_file(site / "config.toml", "theme = \"\xFF\"\n");
        EXPECT_EQ(get_theme(site.path()).error(), "Gagal membaca file: stream did not contain valid UTF-8");
        EXPECT_EQ(set_theme(site.path(), "n").error(), "Gagal membaca file: stream did not contain valid UTF-8");
        EXPECT_EQ(read_file(site / "config.toml"), "theme = \"\xFF\"\n");
    }
}

// The relative link is kept and the text goes to its target, whose 0640 mode survives the rewrite.
TEST(Theme, ReplacesTheFileSafelyThroughLinksAndKeepsItsMode) {
    TempDir site;
    test::make_dirs(site / "real");
    write_file(site / "real/config.toml", "theme = \"old\"\n");
    ASSERT_EQ(::chmod((site / "real/config.toml").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/config.toml", (site / "config.toml").c_str()), 0);
    Result<std::string> set = set_theme(site.path(), "baru");
    ASSERT_TRUE(set.ok()) << set.error();
    struct stat link_status, file_status;
    ASSERT_EQ(::lstat((site / "config.toml").c_str(), &link_status), 0);
    EXPECT_TRUE(S_ISLNK(link_status.st_mode));
    ASSERT_EQ(::stat((site / "real/config.toml").c_str(), &file_status), 0);
    EXPECT_EQ(file_status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(site / "real/config.toml"), "theme = \"baru\"");
}

TEST(Theme, AFailedWriteLeavesTheFileIntact) {
    TempDir site;
    const std::string old_text = "baseURL = \"https://example.org/\"\ntheme = \"old\"\n";
    write_file(site / "config.toml", old_text);
    // The new text is longer than the file may grow, so the write fails part-way.
    const bool refused = test::in_child_with_file_size_limit(8, [&] {
        Result<std::string> set = set_theme(site.path(), "baru");
        return !set.ok() && set.error() == "Gagal menulis file: " + os_error_text(EFBIG);
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(read_file(site / "config.toml"), old_text);
    EXPECT_EQ(std::filesystem::directory_iterator(site.path())->path().filename(), "config.toml");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(site.path()), {}), 1);
}

// The bridge takes the site path under path and the new name under namaTheme, and answers with the
// theme or the message as a JSON string.
TEST(Theme, CommandsAnswerThroughTheBridge) {
    TempDir site;
    write_file(site / "hugo.toml", "theme = \"ananke\"\n");
    const std::string path = test::quoted(site.path());
    test::Answer got = test::invoke("get_theme", "{\"path\":" + path + "}");
    EXPECT_TRUE(got.handled);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.json, "\"ananke\"");
    got = test::invoke("set_theme", "{\"path\":" + path + ",\"namaTheme\":\"m\"}");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.json, test::quoted("Berhasil mengubah tema menjadi 'm' di hugo.toml"));
    got = test::invoke("set_theme", "{\"path\":" + path + "}");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.json,
              test::quoted("invalid args `namaTheme` for command `set_theme`: command set_theme missing required key "
                     "namaTheme"));
}

}  // namespace
}  // namespace ruvo
