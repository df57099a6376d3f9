/*
 * Tests site and article creation through hugo: new_hugo derives a folder name from the site name,
 * runs hugo new site -- <name> in the chosen folder, then records the site's path in a settings
 * file under XDG_CONFIG_HOME, while tambah_konten runs hugo new -- <section>/<slug>.md inside a
 * site. FakeHugo puts a script first on PATH that echoes its folder and arguments, so derivation
 * is checked without hugo; the RealSite fixture makes a real site and needs hugo installed. Some
 * tests read and save articles through the command bridge with test::invoke, and failures are
 * expected to name their step.
 */
#include "site/creation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"
#include "support/runner.hpp"
#include "support/text_rules.hpp"

namespace ruvo {
namespace {

using test::ScopedEnv;
using test::TempDir;

// access with F_OK only tests that the path exists, for files and folders alike.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The settings live in a fixed subfolder of the XDG config folder each test sets.
std::string settings_text(const TempDir& config) { return test::read_file(config / "com.tovarel.ruvo/ruvo-config.json"); }

// The expected settings are pretty-printed with two spaces, hold the path JSON-quoted and end
// without a newline.
std::string expected_settings(const std::string& root) {
    return "{\n  \"hugo_root_path\": " + test::quoted(root) + "\n}";
}

// A stand-in for hugo that reports its folder and arguments, one per line, on
// its output and in a log of its last call.
class FakeHugo {
public:
    // Members initialise in declaration order, so bin_ exists before path_ reads its path; env_ is
    // given path_.c_str() and, destroyed in reverse order, goes before path_. /usr/bin and /bin
    // stay on PATH so the script's tee is found.
    FakeHugo() : path_(bin_.path() + ":/usr/bin:/bin"), env_("PATH", path_.c_str()) {
        // Each call writes its working folder and each argument in brackets both to its output and
        // to the log, and tee without -a truncates the log, so only the last call is kept.
        test::write_file(bin_ / "hugo", "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } | tee " +
                                            bin_ / "log" + "\n");
        ::chmod((bin_ / "hugo").c_str(), 0755);
    }
    std::string last_call() const { return test::read_file(bin_ / "log"); }

private:
    TempDir bin_;
    std::string path_;
    ScopedEnv env_;
};

// The expected folder is compared in resolved form, with symlinks removed, matching what the
// script reports.
std::string real_folder(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

// Site names are trimmed, lowercased by Unicode rules and have each inner space turned into one
// hyphen while inner tabs stay; the name follows "--", so "--force" is a folder, not an option,
// and in every case hugo runs in base.
TEST(NewHugo, DerivesTheSiteNameAndPassesItAfterTheEndOfOptions) {
    FakeHugo hugo;
    TempDir sites, config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    struct Case {
        const char* name;
        std::string site;
        std::string path;
        std::string site_name;
        std::string full_path;
    };
    const std::string base = sites.path();
    // A path ending in "/" gains no second slash, a name that trims to nothing gives base + "/",
    // and an absolute name replaces the folder as joining an absolute path does.
    const std::vector<Case> cases = {
        {"trimmed and slugged", "  Blog Saya  ", base, "blog-saya", base + "/blog-saya"},
        {"trailing slash", "blog", base + "/", "blog", base + "/blog"},
        {"two blanks inside", "Blog  Saya", base, "blog--saya", base + "/blog--saya"},
        {"tab inside stays, ends trimmed", "\tBlog\tSaya\t", base, "blog\tsaya", base + "/blog\tsaya"},
        {"unicode capitals", "ÇALIŞMA ΟΔΟΣ", base, "çalişma-οδος", base + "/çalişma-οδος"},
        {"empty", " \u3000 ", base, "", base + "/"},
        {"option-like", "--force", base, "--force", base + "/--force"},
        {"absolute", "/srv/web", base, "/srv/web", "/srv/web"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> answer = new_hugo(c.site, c.path);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, "Hugo site '" + c.site_name + "' berhasil dibuat di: " + c.full_path);
        // The whole settings file is compared, so it holds only the latest site's path.
        EXPECT_EQ(settings_text(config), expected_settings(c.full_path));
        EXPECT_EQ(hugo.last_call(), real_folder(base) + "\n[new]\n[site]\n[--]\n[" + c.site_name + "]\n");
    }
}

// The real hugo turns even option-like names into sites with content and a hugo.toml or
// config.toml.
TEST(NewHugo, CreatesARealSiteAndRemembersIt) {
    TempDir sites, config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Blog Saya  ", "blog-saya"},
        {"-dash", "-dash"},  // must not be read as an option of hugo
        {"--help", "--help"},
    };
    for (const auto& [site, name] : cases) {
        SCOPED_TRACE(site);
        Result<std::string> answer = new_hugo(site, sites.path());
        ASSERT_TRUE(answer.ok()) << answer.error();
        const std::string full = sites / name;
        EXPECT_EQ(*answer, "Hugo site '" + name + "' berhasil dibuat di: " + full);
        EXPECT_TRUE(exists(full + "/content")) << full;
        EXPECT_TRUE(exists(full + "/hugo.toml") || exists(full + "/config.toml"));
        EXPECT_EQ(settings_text(config), expected_settings(full));
    }
}

// Each failure carries a prefix naming its step, and the settings are written only after hugo
// succeeds.
TEST(NewHugo, FailuresNameTheStep) {
    TempDir sites, config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    {
        SCOPED_TRACE("hugo refuses a folder that is not empty");
        // A non-empty target makes hugo exit with status 255; its stderr follows the prefix and no
        // settings file appears.
        test::make_dirs(sites / "taken");
        test::write_file(sites / "taken/file", "x");
        Result<std::string> answer = new_hugo("taken", sites.path());
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().starts_with("Gagal buat Hugo site: Command 'hugo' : exit status: 255\nStderr: "))
            << answer.error();
        EXPECT_FALSE(exists(config / "com.tovarel.ruvo/ruvo-config.json"));
    }
    {
        SCOPED_TRACE("missing folder");
        // Running in a missing folder fails to start the command with the same text as a missing
        // program, os_error_text(2), so the message does not tell the two apart.
        Result<std::string> answer = new_hugo("x", sites / "gone");
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "Gagal buat Hugo site: Fail run command 'hugo': " + os_error_text(2));
    }
    {
        SCOPED_TRACE("hugo not on the search path");
        TempDir empty;
        ScopedEnv path("PATH", empty.path().c_str());
        Result<std::string> answer = new_hugo("x", sites.path());
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "Gagal buat Hugo site: Fail run command 'hugo': " + os_error_text(2));
        // With hugo not found nothing is created.
        EXPECT_FALSE(exists(sites / "x"));
    }
    {
        SCOPED_TRACE("settings cannot be saved");
        test::write_file(sites / "not-a-folder", "x");
        // XDG_CONFIG_HOME pointing at a file makes saving fail after the site exists; the site is
        // kept, not removed.
        ScopedEnv bad("XDG_CONFIG_HOME", (sites / "not-a-folder").c_str());
        Result<std::string> answer = new_hugo("kept", sites.path());
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().starts_with("Gagal simpan konfigurasi: ")) << answer.error();
        EXPECT_TRUE(exists(sites / "kept/content"));
    }
}

// The section is lowercased, keeps inner slashes and loses a trailing one; the title is lowercased
// and slugged without trimming, so edge spaces become hyphens, and ".md" is added even after .md;
// an empty section leaves just the file name.
TEST(TambahKonten, DerivesTheArticlePath) {
    FakeHugo hugo;
    TempDir root;
    const std::string folder = real_folder(root.path());
    struct Case {
        std::string section;
        std::string title;
        std::string article_path;
    };
    const std::vector<Case> cases = {
        {"Posts", "Halo Dunia", "posts/halo-dunia.md"},
        {"posts", " Halo ", "posts/-halo-.md"},
        {"posts", "catatan.md", "posts/catatan.md.md"},
        {"", "Judul", "judul.md"},
        {"blog/2024", "A  B", "blog/2024/a--b.md"},
        {"Blog/", "x", "blog/x.md"},
        {"posts", "ÇALIŞMA", "posts/çalişma.md"},
        {"posts", "ΟΔΟΣ", "posts/οδος.md"},
        {"posts", "\xC4\xB0z", "posts/i\xCC\x87z.md"},
        {"posts", "tab\there", "posts/tab\there.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Result<std::string> answer = tambah_konten(root.path(), c.section, c.title);
        ASSERT_TRUE(answer.ok()) << answer.error();
        // tambah_konten returns hugo's output plus one newline, here the script's lines and an
        // empty line.
        EXPECT_EQ(*answer, folder + "\n[new]\n[--]\n[" + c.article_path + "]\n\n");
    }
}

class RealSite : public ::testing::Test {
protected:
    // Creates a real site named site in a fresh temp folder before each test of the fixture; a
    // failure here stops that test.
    void SetUp() override {
        Result<std::string> made = run_command("hugo", {"new", "site", "--", "site"}, dir_.path());
        ASSERT_TRUE(made.ok()) << made.error();
        root_ = dir_ / "site";
    }
    TempDir dir_;
    std::string root_;
};

// The real hugo creates the file under content/ and its output, returned as the answer, names the
// full path.
TEST_F(RealSite, CreatesArticlesThroughHugo) {
    struct Case {
        std::string section;
        std::string title;
        std::string file;  // under content/
    };
    const std::vector<Case> cases = {
        {"Posts", "Halo Dunia", "posts/halo-dunia.md"},
        {"posts", " Halo ", "posts/-halo-.md"},
        {"", "-x", "-x.md"},
        {"", "--force", "--force.md"},
        {"blog/2024", "Tahun Baru", "blog/2024/tahun-baru.md"},
        {"posts", "ÇALIŞMA", "posts/çalişma.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Result<std::string> answer = tambah_konten(root_, c.section, c.title);
        ASSERT_TRUE(answer.ok()) << answer.error();
        const std::string file = root_ + "/content/" + c.file;
        EXPECT_TRUE(exists(file)) << file;
        EXPECT_EQ(*answer, "Content \"" + file + "\" created\n\n");
    }
}

// The archetype that the README gives writers, taken from the README itself:
// articles that hugo makes from it open, and one without a date does not.
// Every path below a folder, the folder itself not included.
std::vector<std::string> tree_of(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A title that would put the article outside its section is refused before
// hugo runs, and nothing is written anywhere; a "/" inside a title still makes
// folders inside the section.
TEST_F(RealSite, ATitleNeverPutsTheArticleOutsideItsSection) {
    // The refusal names the lowercased section folder and is the same for a leading "/", a leading
    // "..", and ".." parts that climb above the section.
    const std::string outside = "Judul tidak boleh diawali \"/\" atau memuat bagian \"..\": artikel harus berada "
                                "di dalam folder content/posts/.";
    const std::vector<std::string> before = tree_of(dir_.path());
    // Comparing the whole temp tree before and after shows that nothing, not even a folder, is
    // written on refusal.
    for (const std::string title : {"../x", "../../x", "/x", "a/../../x", "../..", "A/B/../../../X"}) {
        SCOPED_TRACE(title);
        Result<std::string> answer = tambah_konten(root_, "Posts", title);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), outside);
        EXPECT_EQ(tree_of(dir_.path()), before);
    }
    // With no section the message names content/ itself.
    Result<std::string> empty_section = tambah_konten(root_, "", "../x");
    ASSERT_FALSE(empty_section.ok());
    EXPECT_EQ(empty_section.error(), "Judul tidak boleh diawali \"/\" atau memuat bagian \"..\": artikel harus "
                                     "berada di dalam folder content/.");
    EXPECT_EQ(tree_of(dir_.path()), before);

    // A "/" in a title that stays inside the section makes a subfolder, here posts/a/b.md.
    Result<std::string> nested = tambah_konten(root_, "posts", "a/b");
    ASSERT_TRUE(nested.ok()) << nested.error();
    EXPECT_EQ(*nested, "Content \"" + root_ + "/content/posts/a/b.md\" created\n\n");
    EXPECT_TRUE(exists(root_ + "/content/posts/a/b.md"));
}

// The longest titles the dialog takes make names of up to 250 bytes, which hugo
// creates; the article then opens and saves like any other.
TEST_F(RealSite, AnArticleFromALongTitleSaves) {
    // 81 repetitions of a three-byte sequence give a 243-byte title.
    const std::string cjk = [] {
        std::string text;
        for (int i = 0; i < 81; ++i) text += "\xE6\x96\x87";
        return text;
    }();
    // "Judul " repeats to 252 bytes and is cut to 247, i.e. 41 words and a J; slugged that stays
    // 247 bytes, and with ".md" the name is 250 bytes, the limit.
    std::string words;
    while (words.size() < 247) words += "Judul ";
    words.resize(247);
    // This archetype gives each article a title and a date, which baca_konten needs to read it.
    test::write_file(root_ + "/archetypes/default.md",
                     "---\ntitle: \"{{ replace .Name \"-\" \" \" | title }}\"\ndate: {{ .Date }}\ndraft: true\n---\n");
    // A full front matter record, nulls for the optional fields, saved over the new article.
    const std::string record =
        R"({"frontMatter":{"title":"Panjang","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
        R"("categories":null,"tags":null,"referensi":null,"thumb":null},"konten":"Isi baru"})";
    for (const std::string& title : {words, cjk}) {
        std::string file_name = to_slug(to_lower_unicode(title)) + ".md";
        SCOPED_TRACE(file_name);
        EXPECT_LE(file_name.size(), 250u);
        Result<std::string> created = tambah_konten(root_, "posts", title);
        ASSERT_TRUE(created.ok()) << created.error();
        const std::string target = "{\"hugoRootPath\":" + test::quoted(root_) +
                                   ",\"section\":\"posts\",\"fileName\":" + test::quoted(file_name);
        // The new article must read, then save, then read back with the new body.
        ASSERT_TRUE(test::invoke("baca_konten", target + "}").ok);
        const test::Answer saved = test::invoke("simpan_konten", target + ",\"data\":" + record + "}");
        EXPECT_TRUE(saved.ok) << saved.json;
        const test::Answer read = test::invoke("baca_konten", target + "}");
        ASSERT_TRUE(read.ok) << read.json;
        EXPECT_EQ(Json::parse(read.json)["konten"], "Isi baru");
        // After saving the folder must hold only this article, so saving leaves no other file
        // behind.
        EXPECT_EQ(test::folder_entries(root_ + "/content/posts"), std::vector<std::string>{file_name});
        // Removing the article keeps the single-entry check valid for the next title.
        ASSERT_EQ(::unlink((root_ + "/content/posts/" + file_name).c_str()), 0);
    }
}

TEST_F(RealSite, TheReadmeArchetypeMakesArticlesThatOpen) {
    // Finds the section heading, then the archetype named after it, then the indented code fence
    // that follows.
    const std::string readme = test::read_file(std::string(RUVO_SOURCE_DIR) + "/README.md");
    const size_t section = readme.find("## What Ruvo does not do");
    ASSERT_NE(section, std::string::npos);
    const size_t named = readme.find("`archetypes/default.md`:", section);
    ASSERT_NE(named, std::string::npos);
    const std::string fence = "  ```\n";
    const size_t open = readme.find(fence, named);
    const size_t close = readme.find(fence, open + fence.size());
    ASSERT_NE(close, std::string::npos);
    std::string archetype;
    // Each line inside the fence loses its first two characters, the list item's indentation, up
    // to the closing fence.
    for (size_t at = open + fence.size(); at < close;) {
        const size_t end = readme.find('\n', at) + 1;
        archetype += readme.substr(at + 2, end - at - 2);  // the list item's indentation
        at = end;
    }
    // The extracted archetype must open with front matter.
    ASSERT_EQ(archetype.rfind("---\n", 0), 0u) << archetype;
    test::write_file(root_ + "/archetypes/default.md", archetype);

    // hugo fills title, draft and a date string from the archetype, each of which the read checks.
    ASSERT_TRUE(tambah_konten(root_, "posts", "Dari Arketipe").ok());
    test::Answer read = test::invoke("baca_konten", "{\"hugoRootPath\":" + test::quoted(root_) +
                                                        ",\"section\":\"posts\",\"fileName\":\"dari-arketipe.md\"}");
    ASSERT_TRUE(read.ok) << read.json;
    const Json record = Json::parse(read.json);
    EXPECT_EQ(record["frontMatter"]["title"], "Dari Arketipe");
    EXPECT_EQ(record["frontMatter"]["draft"], true);
    EXPECT_TRUE(record["frontMatter"]["date"].is_string());

    // A file without date is refused with the deserializer's missing-field message.
    test::write_file(root_ + "/content/posts/tanpa-tanggal.md", "---\ntitle: T\ndraft: true\n---\nIsi\n");
    read = test::invoke("baca_konten", "{\"hugoRootPath\":" + test::quoted(root_) +
                                           ",\"section\":\"posts\",\"fileName\":\"tanpa-tanggal.md\"}");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.json, test::quoted("Gagal mem-parsing markdown : Deserialize error: missing field `date`"));
}

TEST_F(RealSite, PassesHugosFailuresOnUnchanged) {
    // tambah_konten passes hugo's errors on without a step prefix, unlike new_hugo: an existing
    // article gives exit status 255 and hugo's stderr.
    ASSERT_TRUE(tambah_konten(root_, "posts", "Sama").ok());
    Result<std::string> again = tambah_konten(root_, "posts", "Sama");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Command 'hugo' : exit status: 255\nStderr: Error: " + root_ +
                                 "/content/posts/sama.md already exists\n");

    TempDir empty;
    // An empty PATH makes the command fail to start.
    ScopedEnv path("PATH", empty.path().c_str());
    Result<std::string> missing = tambah_konten(root_, "posts", "Baru");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Fail run command 'hugo': " + os_error_text(2));
}

TEST_F(RealSite, CommandsAnswerThroughTheBridge) {
    // The bridge takes camelCase argument names and answers with the result string JSON-quoted.
    test::Answer got = test::invoke("tambah_konten", "{\"hugoRootPath\":" + test::quoted(root_) +
                                                         ",\"sectionKonten\":\"Posts\",\"title\":\"Satu Dua\"}");
    EXPECT_TRUE(got.handled);
    EXPECT_TRUE(got.ok) << got.json;
    EXPECT_EQ(got.json, test::quoted("Content \"" + root_ + "/content/posts/satu-dua.md\" created\n\n"));

    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    got = test::invoke("new_hugo", "{\"site\":\"Situs Baru\",\"path\":" + test::quoted(dir_.path()) + "}");
    EXPECT_TRUE(got.ok) << got.json;
    EXPECT_EQ(got.json, test::quoted("Hugo site 'situs-baru' berhasil dibuat di: " + dir_ / "situs-baru"));
    // A wrong argument type is refused before the command runs, naming the argument and the
    // command.
    got = test::invoke("new_hugo", "{\"site\":1,\"path\":\"/\"}");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.json, test::quoted("invalid args `site` for command `new_hugo`: invalid type: integer `1`, "
                                     "expected a string"));
}

}  // namespace
}  // namespace ruvo
