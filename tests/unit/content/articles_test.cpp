// Reading, saving and deleting articles through the command handler, on real files.
#include "content/articles.hpp"

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "article_fixture.hpp"
#include "content/content_file.hpp"
#include "content/record.hpp"
#include "support.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"

namespace ruvo {
namespace {

using namespace article_fixture;
using test::folder_entries;
using test::invoke;
using test::make_dirs;
const auto quoted = [](std::string_view text) { return test::quoted(text); };
using test::read_file;
using test::TempDir;
using test::write_file;

// The JSON answer lists the nine front matter entries in record order. konten is "Isi" without the
// blank line that follows the closing marker in the file.
TEST(Articles, ReadAnswersTheRecord) {
    Project p;
    write_file(p.file("halo.md"), kArticle);
    const auto answer = invoke("baca_konten", args(p.root, "posts", "halo.md"));
    ASSERT_TRUE(answer.handled);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json,
              R"({"frontMatter":{"title":"Halo","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
              R"("categories":null,"tags":["a"],"referensi":null,"thumb":null},"konten":"Isi"})");
}

// The reading cases: a missing section gives ENOENT, a folder EISDIR, a Latin-1 byte a UTF-8
// error, and a NUL in the name its own reason. TOML markers, no markers, a comment-only block, a
// lone "~" and a leading byte order mark all count as no front matter. A numeric title and an
// absent title are parse errors.
TEST(Articles, ReadFailuresAnswerTheirMessages) {
    Project p;
    make_dirs(p.file("folder.md"));
    write_file(p.file("latin1.md"), "---\ntitle: caf\xe9\ndate: d\ndraft: false\n---\n");
    write_file(p.file("toml.md"), "+++\ntitle = \"a\"\n+++\nIsi");
    write_file(p.file("bare.md"), "Isi tanpa front matter");
    write_file(p.file("comments.md"), "---\n# only a comment\n---\nIsi");
    write_file(p.file("tilde.md"), "---\n~\n---\nIsi");
    write_file(p.file("number.md"), "---\ntitle: 2024\ndate: d\ndraft: false\n---\n");
    write_file(p.file("missing.md"), "---\nslug: s\n---\n");
    write_file(p.file("bom.md"), "\xEF\xBB\xBF---\ntitle: a\ndate: d\ndraft: false\n---\n");
    write_file(p.file("broken.md"), "---\ntitle: \"open\ndate: d\n---\n");
    const std::string posts = p.root + "/content/posts/";
    const struct {
        std::string section, file, message;
    } cases[] = {
        {"nope", "a.md", "Gagal membaca file " + p.root + "/content/nope/a.md: " + os_error_text(ENOENT)},
        {"posts", "folder.md", "Gagal membaca file " + posts + "folder.md: " + os_error_text(EISDIR)},
        {"posts", "latin1.md", "Gagal membaca file " + posts + "latin1.md: stream did not contain valid UTF-8"},
        {"posts", std::string("a\0b.md", 6),
         "Gagal membaca file " + posts + std::string("a\0b.md", 6) + ": file name contained an unexpected NUL byte"},
        {"posts", "toml.md", "File tidak memiliki front matter."},
        {"posts", "bare.md", "File tidak memiliki front matter."},
        {"posts", "comments.md", "File tidak memiliki front matter."},
        {"posts", "tilde.md", "File tidak memiliki front matter."},
        {"posts", "bom.md", "File tidak memiliki front matter."},
        {"posts", "number.md", "Gagal mem-parsing markdown : Type error, expected: string"},
        {"posts", "missing.md", "Gagal mem-parsing markdown : Deserialize error: missing field `title`"},
    };
    for (const auto& c : cases) {
        const auto answer = invoke("baca_konten", args(p.root, c.section, c.file));
        EXPECT_FALSE(answer.ok) << c.file;
        EXPECT_EQ(answer.json, quoted(c.message));
    }
    // The unclosed quote gives a parse error whose exact position is not pinned; only the prefix
    // and the " at byte " part are checked.
    const auto broken = invoke("baca_konten", args(p.root, "posts", "broken.md"));
    EXPECT_FALSE(broken.ok);
    const std::string text = Json::parse(broken.json).get<std::string>();
    EXPECT_TRUE(text.starts_with("Gagal mem-parsing markdown : Deserialize error: ")) << text;
    EXPECT_NE(text.find(" at byte "), std::string::npos) << text;
}

// The save answers null, writes exactly kArticle, and creates the file with mode 0666 under the
// current umask.
TEST(Articles, SaveCreatesTheFileAndReadsBack) {
    Project p;
    const auto saved = invoke("simpan_konten", args(p.root, "posts", "baru.md", kRecord));
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.json, "null");
    EXPECT_EQ(read_file(p.file("baru.md")), kArticle);
    struct stat st;
    ASSERT_EQ(::stat(p.file("baru.md").c_str(), &st), 0);
    // umask returns the old mask, so setting 0 and putting the mask back reads it without changing
    // the process's setting.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    const auto read = invoke("baca_konten", args(p.root, "posts", "baru.md"));
    EXPECT_TRUE(read.ok);
    // substr(7) drops the leading `"data":` (seven characters), so the answer of the read equals
    // the record that was saved.
    EXPECT_EQ(read.json, kRecord.substr(7));
}

// An empty title is written as '' and a free-form date as plain text, and reading the file back
// gives a record equal to the one saved.
TEST(Articles, SaveAcceptsAnyTextsAndAnEmptyTitle) {
    Project p;
    KontenMarkdown record;
    record.frontMatter.title = "";
    record.frontMatter.date = "kapan saja";
    record.konten = "";
    ASSERT_TRUE(simpan_konten(p.root, "posts", "kosong.md", record).ok());
    const std::string text = read_file(p.file("kosong.md"));
    EXPECT_TRUE(text.starts_with("---\ntitle: ''\nslug: null\ndate: kapan saja\n")) << text;
    auto back = baca_konten(p.root, "posts", "kosong.md");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, record);
}

// Save failures for a missing section, a folder and a NUL name. The missing section folder is not
// created, and posts afterwards holds only folder.md, so no failed save left a file behind.
TEST(Articles, SaveFailuresAnswerTheirMessagesAndCreateNothing) {
    Project p;
    const auto missing = invoke("simpan_konten", args(p.root, "nope", "a.md", kRecord));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json,
              quoted("Gagal menyimpan file " + p.root + "/content/nope/a.md: " + os_error_text(ENOENT)));
    EXPECT_FALSE(path_exists(p.root + "/content/nope"));

    make_dirs(p.file("folder.md"));
    const auto folder = invoke("simpan_konten", args(p.root, "posts", "folder.md", kRecord));
    EXPECT_EQ(folder.json, quoted("Gagal menyimpan file " + p.file("folder.md") + ": " + os_error_text(EISDIR)));

    const std::string nul("a\0b.md", 6);
    const auto with_nul = invoke("simpan_konten", args(p.root, "posts", nul, kRecord));
    EXPECT_EQ(with_nul.json,
              quoted("Gagal menyimpan file " + p.file(nul) + ": file name contained an unexpected NUL byte"));
    EXPECT_EQ(folder_entries(p.root + "/content/posts"), std::vector<std::string>{"folder.md"});

    // A record the handler refuses leaves the old file as it was.
    write_file(p.file("lama.md"), kArticle);
    // This record has no frontMatter, so the handler refuses it before writing and lama.md keeps
    // its old text.
    const auto refused = invoke("simpan_konten", args(p.root, "posts", "lama.md", R"("data":{"konten":"x"})"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(read_file(p.file("lama.md")), kArticle);
}

// Saving through a symlink writes its target. The link stays a link, the target keeps 0640 and
// gets the new text, and no other entry appears.
TEST(Articles, SaveOverAFileKeepsItsPermissionsAndLinks) {
    Project p;
    write_file(p.file("real.md"), "old");
    ::chmod(p.file("real.md").c_str(), 0640);
    ASSERT_EQ(::symlink("real.md", p.file("link.md").c_str()), 0);
    ASSERT_TRUE(invoke("simpan_konten", args(p.root, "posts", "link.md", kRecord)).ok);
    struct stat st;
    ASSERT_EQ(::lstat(p.file("link.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(p.file("real.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(read_file(p.file("real.md")), kArticle);
    EXPECT_EQ(folder_entries(p.root + "/content/posts"), (std::vector<std::string>{"link.md", "real.md"}));
}

// A save that fails part-way must leave the old article whole and no stray file.
TEST(Articles, FailedWritePartWayKeepsTheOldArticle) {
    Project p;
    const std::string old_text = std::string(kArticle) + "\n" + std::string(4000, 'o');
    write_file(p.file("a.md"), old_text);
    // In a child with a 1024-byte file size limit, the 100000-byte body cannot be written and the
    // save must fail with EFBIG. The parent then finds the old text intact and no temporary file
    // left over.
    EXPECT_TRUE(test::in_child_with_file_size_limit(1024, [&] {
        KontenMarkdown record;
        record.frontMatter.title = "Baru";
        record.frontMatter.date = "2024-02-02";
        record.konten = std::string(100000, 'n');
        const Status saved = simpan_konten(p.root, "posts", "a.md", record);
        const std::string expected = "Gagal menyimpan file " + p.file("a.md") + ": " + os_error_text(EFBIG);
        return !saved.ok() && saved.error() == expected;
    }));
    EXPECT_EQ(read_file(p.file("a.md")), old_text);
    EXPECT_EQ(folder_entries(p.root + "/content/posts"), std::vector<std::string>{"a.md"});
}

// A save killed at any moment while it writes leaves the article whole (old or
// new) and nothing beside it that a later "git add ." could pick up.
TEST(Articles, AKilledSaveLeavesNoFileBesideTheArticle) {
    Project p;
    const std::string old_text = std::string(kArticle);
    write_file(p.file("a.md"), old_text);
    KontenMarkdown record;
    record.frontMatter.title = "Baru";
    record.frontMatter.date = "2024-02-02";
    // A 16 MiB body makes the write last long enough for kills to land at fractions of it.
    record.konten = std::string(size_t{16} << 20, 'n');
    // Starts a save in a child and answers it with a pipe that closes as the save begins.
    const auto start_save = [&](int& started) {
        int fds[2];
        if (::pipe(fds) != 0) return pid_t{-1};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            ::_exit(simpan_konten(p.root, "posts", "a.md", record).ok() ? 0 : 1);
        }
        ::close(fds[1]);
        started = fds[0];
        return child;
    };
    const auto wait_started = [](int started) {
        char byte;
        // Retries only when a signal interrupts the read; end of file or data ends the wait.
        while (::read(started, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(started);
    };
    // How long one whole save takes here, so that the kills fall inside the writing.
    int started = -1;
    // The first run is timed from start to exit, and its output becomes new_text; the old text is
    // then written back for the killed runs.
    const auto begin = std::chrono::steady_clock::now();
    pid_t child = start_save(started);
    ASSERT_GT(child, 0);
    wait_started(started);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - begin;
    const std::string new_text = read_file(p.file("a.md"));
    write_file(p.file("a.md"), old_text);
    // tenth takes 0, 2, 4 and 6, so kills fall at 0%, 20%, 40% and 60% of the measured time. After
    // each kill, posts must hold only a.md, with either the whole old text or the whole new one.
    for (int tenth = 0; tenth < 8; tenth += 2) {
        child = start_save(started);
        ASSERT_GT(child, 0);
        wait_started(started);
        std::this_thread::sleep_for(whole * tenth / 10);
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(folder_entries(p.root + "/content/posts"), std::vector<std::string>{"a.md"}) << tenth;
        const std::string text = read_file(p.file("a.md"));
        EXPECT_TRUE(text == old_text || text == new_text) << tenth << ": " << text.size() << " bytes";
    }
}

// A file that may not be written refuses the save, although its folder would
// allow a new file to be renamed over it.
TEST(Articles, ReadOnlyFileRefusesTheSave) {
    // The file is 0444 but its folders are 0777. Run as an ordinary user, the save must answer
    // EACCES and leave "old", even though renaming a new file into the folder would succeed.
    Project p;
    write_file(p.file("a.md"), "old");
    ::chmod(p.file("a.md").c_str(), 0444);
    for (const std::string& folder : {p.root, p.root + "/content", p.root + "/content/posts"}) {
        ::chmod(folder.c_str(), 0777);
    }
    // Without privileges, so that permissions apply.
    const std::string answer =
        test::in_unprivileged_child([&] { return invoke("simpan_konten", args(p.root, "posts", "a.md", kRecord)).json; });
    EXPECT_EQ(answer, quoted("Gagal menyimpan file " + p.file("a.md") + ": " + os_error_text(EACCES)));
    EXPECT_EQ(read_file(p.file("a.md")), "old");
}

TEST(Articles, DeviceIsWrittenInPlaceAndAnswersItsError) {
    struct stat before;
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    // The absolute file name replaces root and section. Writing to /dev/full gives ENOSPC;
    // afterwards the path is still the same character device, so the save wrote in place instead
    // of replacing it with a regular file.
    const auto answer = invoke("simpan_konten", args("/tmp", "x", "/dev/full", kRecord));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, quoted("Gagal menyimpan file /dev/full: " + os_error_text(ENOSPC)));
    struct stat after;
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// Deleting a.md and the link both answer null, and the link's target survives. Then a second
// delete of a.md gives ENOENT, a folder gives EISDIR and stays, a NUL name gives its reason, and a
// missing section gives ENOENT.
TEST(Articles, DeleteRemovesTheEntryOnly) {
    Project p;
    write_file(p.file("a.md"), kArticle);
    write_file(p.root + "/target.md", kArticle);
    ASSERT_EQ(::symlink((p.root + "/target.md").c_str(), p.file("link.md").c_str()), 0);
    make_dirs(p.file("folder.md"));

    EXPECT_EQ(invoke("hapus_konten", args(p.root, "posts", "a.md")).json, "null");
    EXPECT_FALSE(path_exists(p.file("a.md")));
    EXPECT_EQ(invoke("hapus_konten", args(p.root, "posts", "link.md")).json, "null");
    EXPECT_TRUE(path_exists(p.root + "/target.md"));

    const struct {
        std::string file, reason;
    } cases[] = {
        {"a.md", os_error_text(ENOENT)},
        {"folder.md", os_error_text(EISDIR)},
        {std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        const auto answer = invoke("hapus_konten", args(p.root, "posts", c.file));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, quoted("Gagal menghapus file " + p.file(c.file) + ": " + c.reason));
    }
    EXPECT_TRUE(is_directory(p.file("folder.md")));
    const auto no_section = invoke("hapus_konten", args(p.root, "nope", "a.md"));
    EXPECT_EQ(no_section.json, quoted("Gagal menghapus file " + p.root + "/content/nope/a.md: " + os_error_text(ENOENT)));
}

// Changes the working folder for one test and restores it.
class ScopedCwd {
public:
    // Keeps the current folder before changing it; the destructor changes back even when a failed
    // ASSERT ends the test early.
    explicit ScopedCwd(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// An empty root makes paths relative, "content/posts/rel.md", resolved against the working folder,
// as the ENOENT message shows.
TEST(Articles, EmptyRootIsRelativeToTheWorkingFolder) {
    Project p;
    ScopedCwd cwd(p.root);
    EXPECT_EQ(invoke("simpan_konten", args("", "posts", "rel.md", kRecord)).json, "null");
    EXPECT_EQ(read_file(p.file("rel.md")), kArticle);
    EXPECT_TRUE(invoke("baca_konten", args("", "posts", "rel.md")).ok);
    EXPECT_EQ(invoke("baca_konten", args("", "nope", "rel.md")).json,
              quoted("Gagal membaca file content/nope/rel.md: " + os_error_text(ENOENT)));
    EXPECT_EQ(invoke("hapus_konten", args("", "posts", "rel.md")).json, "null");
    EXPECT_FALSE(path_exists(p.file("rel.md")));
}

// The section file holds title Halo and the outside file Jauh. Reading with an absolute fileName
// answers Jauh, and a root that does not exist does not stop the read.
TEST(Articles, AbsoluteFileNameReplacesThePath) {
    Project p;
    // The same record under another front matter title: only the file named
    // can answer it, not one under the root and section.
    std::string elsewhere(kArticle);
    elsewhere.replace(elsewhere.find("Halo"), 4, "Jauh");
    write_file(p.root + "/elsewhere.md", elsewhere);
    write_file(p.file("elsewhere.md"), kArticle);
    const auto answer = invoke("baca_konten", args(p.root, "posts", p.root + "/elsewhere.md"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json,
              R"({"frontMatter":{"title":"Jauh","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
              R"("categories":null,"tags":["a"],"referensi":null,"thumb":null},"konten":"Isi"})");
    EXPECT_TRUE(invoke("baca_konten", args("/no/such/root", "posts", p.root + "/elsewhere.md")).ok);
}

// A file name of exactly `bytes` bytes ending in ".md", made of `unit` repeated
// and filled up with "a".
std::string name_of_length(size_t bytes, std::string_view unit) {
    // Adds whole units while they still fit before ".md", then pads with 'a'. For 250 bytes of a
    // three-byte unit: 82 units make 246 bytes, one 'a' makes 247, and ".md" gives 250.
    std::string name;
    while (name.size() + unit.size() + 3 <= bytes) name += unit;
    name.append(bytes - 3 - name.size(), 'a');
    return name + ".md";
}

// Every name a folder holds, up to the 255 bytes of the file systems, saves as it
// opens, whether the save goes through an unnamed file or a named one.
TEST(Articles, EveryNameThatOpensAlsoSaves) {
    // Each name is tried through the command's own save and through save_article with
    // without_unnamed_files set. Lengths are 240, 250 and 255 bytes, in units of one to four
    // bytes. Each file must be read, saved as kArticle and left as the folder's only entry, then
    // removed.
    Project p;
    const std::string record = std::string(kRecord);
    for (const bool named : {false, true}) {
        ReplaceTrial trial;
        trial.without_unnamed_files = named;
        // The command's own save takes the unnamed file; the named one is asked
        // for through the save's trial.
        const auto save = [&](const std::string& name) -> test::Answer {
            if (!named) return invoke("simpan_konten", args(p.root, "posts", name, record));
            // Reads the record from the same "data" text the command gets, so both paths save the
            // same values.
            Result<KontenMarkdown> data = read_konten_markdown(Json::parse("{" + record + "}")["data"]);
            if (!data) return {true, false, data.error()};
            const Status saved = save_article(p.root, "posts", name, std::move(*data), trial);
            return {true, saved.ok(), saved.ok() ? "null" : saved.error()};
        };
        for (const size_t bytes : {240, 250, 255}) {
            for (const std::string_view unit : {"a", "\xC3\xA9", "\xE6\x96\x87", "\xF0\x9F\x99\x82"}) {
                const std::string name = name_of_length(bytes, unit);
                SCOPED_TRACE(std::string(named ? "named " : "unnamed ") + std::to_string(bytes) + " " + name);
                ASSERT_EQ(name.size(), bytes);
                write_file(p.file(name), "---\ntitle: Lama\ndate: 2020-01-01\ndraft: true\n---\nLama");
                ASSERT_TRUE(invoke("baca_konten", args(p.root, "posts", name)).ok);
                const auto saved = save(name);
                EXPECT_TRUE(saved.ok) << saved.json;
                EXPECT_EQ(read_file(p.file(name)), kArticle);
                EXPECT_EQ(folder_entries(p.root + "/content/posts"), std::vector<std::string>{name});
                ASSERT_EQ(::unlink(p.file(name).c_str()), 0);
            }
        }
    }
}

// Where the section folder may not be written but the article may (a shared
// site folder, a project of another user), the save rewrites the file in its
// place. A write that fails there, on its reservation or inside the new text,
// leaves the old file byte for byte and says whether it had to be put back.
TEST(Articles, InPlaceSaveThatFailsKeepsTheOldFileByteForByte) {
    // The section is 0555 for an ordinary user, so no new file can be renamed into it and the save
    // must rewrite a.md in place. As root the folder stays 0755 and the file is handed to the
    // kNobody id instead. The old text is about 20100 bytes.
    Project p;
    const std::string folder = p.root + "/content/posts";
    const std::string file = p.file("a.md");
    const std::string old_text = std::string(kArticle) + "\n" + std::string(20000, 'o');
    constexpr long kLimit = 8192;
    write_file(file, old_text);
    // The ordinary user gets through the folders but may not write the section.
    for (const std::string& step : {p.root, p.root + "/content"}) ::chmod(step.c_str(), 0755);
    ::chmod(folder.c_str(), ::geteuid() == 0 ? 0755 : 0555);
    const std::string lead = "Gagal menyimpan file " + file + ": ";
    struct Case {
        const char* name;
        size_t body;
        long limit;
        std::string answer;  // empty: saved
    };
    // With an 8192-byte limit, a 30000-byte body is refused before any byte changes. A 15000-byte
    // body is shorter than the old file but still fails partway, so the old text is put back and
    // kOldTextRestored is added to the answer. 3000 bytes fits the limit, and limit 0 runs with no
    // limit.
    const Case cases[] = {
        {"longer than the old file, past the limit: refused before a byte changes", 30000, kLimit,
         lead + os_error_text(EFBIG)},
        {"shorter than the old file, past the limit: stops inside and is put back", 15000, kLimit,
         lead + os_error_text(EFBIG) + std::string(kOldTextRestored)},
        {"shorter, within the limit", 3000, kLimit, ""},
        {"longer, no limit", 30000, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file, old_text);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), test::kNobody, test::kNobody), 0);
        }
        ::chmod(file.c_str(), 0644);
        struct stat before;
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        KontenMarkdown record;
        record.frontMatter.title = "Baru";
        record.frontMatter.date = "2024-02-02";
        record.konten = std::string(c.body, 'n');
        const std::string answer = test::in_unprivileged_child(
            [&] {
                const Status saved = simpan_konten(p.root, "posts", "a.md", record);
                return saved ? std::string() : saved.error();
            },
            c.limit);
        // This answer comes back when no ordinary user is available; a test run without one must
        // fail, not pass.
        ASSERT_NE(answer, "<no ordinary user>");
        EXPECT_EQ(answer, c.answer);
        const std::string text = read_file(file);
        if (c.answer.empty()) {
            EXPECT_TRUE(text.ends_with("---\n\n" + record.konten)) << text.size() << " bytes";
        } else {
            EXPECT_TRUE(text == old_text) << text.size() << " bytes";
        }
        // Written in its place: the same file, and nothing beside it.
        struct stat after;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // The same inode and a folder with only a.md show the file was rewritten in place, not
        // replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"a.md"});
    }
}

// ---- Hostile files: each answers at once, within a bounded memory. ----

// A deadline far beyond what these files need (they answer within a second on
// an idle machine), so that only a hang trips it on a loaded one; the
// sanitizers slow everything down several times.
constexpr int kDeadlineMs = test::kAddressSanitizer ? 60000 : 10000;
// Extra memory the child may use beyond its start, here 256 MiB, so an expansion that escaped the
// budget would fail within the limits.
constexpr long kExtraMemory = 256L << 20;

using test::nested_aliases;

constexpr std::string_view kOwnLines = "title: x\ndate: d\ndraft: false\n";

// The answer of baca_konten for an article with `front_matter`, from a child.
test::ChildAnswer read_in_child(const Project& p, const std::string& front_matter) {
    // Writes the front matter between markers, with body Isi, and reads it in a child under the
    // deadline and memory limits.
    write_file(p.file("a.md"), "---\n" + front_matter + "---\nIsi\n");
    return test::in_child_with_limits(kDeadlineMs, kExtraMemory,
                                      [&] { return invoke("baca_konten", args(p.root, "posts", "a.md")).json; });
}

std::string parse_failure(std::string_view text) {
    return quoted("Gagal mem-parsing markdown : Deserialize error: " + std::string(text));
}

TEST(ArticlesHostile, AliasesThatWouldExpandBeyondTheBudgetAreRefused) {
    const std::string big(1 << 20, 'x');
    std::string many = "tags: [";
    for (int i = 0; i < 20000; ++i) many += i ? ", *b" : "*b";
    many += "]\n";
    // The 65th alias of the 1 MiB text crosses 64 MiB.
    const size_t tags_at = kOwnLines.size() + 8 + big.size() + 1;
    const size_t crossing = 7 + 64 * 4;
    struct Case {
        std::string name, front_matter, answer;
    } cases[] = {
        {"nested sequences in a value", std::string(kOwnLines) + nested_aliases(8, false),
         parse_failure("alias expansion limit exceeded at byte 375 line 11 column 10")},
        {"nested mappings in a key beyond the nine", std::string(kOwnLines) + "bomb:\n" + nested_aliases(8, true, "  "),
         parse_failure("alias expansion limit exceeded at byte 579 line 11 column 70")},
        {"a repeated complex key of nested aliases", std::string(kOwnLines) + nested_aliases(8, false) +
                                                         "? *a8\n: 1\n? *a8\n: 2\n",
         parse_failure("alias expansion limit exceeded at byte 375 line 11 column 10")},
        {"20,000 aliases of one 1 MiB text", std::string(kOwnLines) + "big: &b " + big + "\n" + many,
         parse_failure("alias expansion limit exceeded at byte " + std::to_string(tags_at + crossing) +
                       " line 5 column " + std::to_string(crossing + 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        const test::ChildAnswer answer = read_in_child(p, c.front_matter);
        EXPECT_TRUE(answer.finished);
        EXPECT_EQ(answer.text, c.answer);
    }
}

// One thousand aliases of "Ani" in tags, plus five levels of nested aliases, stay within the
// budget; tags must read as 1000 copies.
TEST(ArticlesHostile, AliasesWithinTheBudgetReadAsCopies) {
    Project p;
    std::string many = "tags: [";
    for (int i = 0; i < 1000; ++i) many += i ? ", *t" : "*t";
    const test::ChildAnswer answer =
        read_in_child(p, std::string(kOwnLines) + "author: &t Ani\n" + many + "]\n" + nested_aliases(5, true));
    ASSERT_TRUE(answer.finished);
    const Json record = Json::parse(answer.text);
    EXPECT_EQ(record["frontMatter"]["tags"], Json(std::vector<std::string>(1000, "Ani")));
}

// The text of a repeated key stays short however far its aliases reach.
TEST(ArticlesHostile, TheTextOfARepeatedKeyIsBounded) {
    // A duplicated complex key of nested aliases gives an error that prints only a prefix of the
    // key, then "...", the reason and its position. The whole text stays under 1200 characters.
    Project p;
    const test::ChildAnswer answer =
        read_in_child(p, std::string(kOwnLines) + nested_aliases(5, false) + "? *a5\n: 1\n? *a5\n: 2\n");
    ASSERT_TRUE(answer.finished);
    const std::string text = Json::parse(answer.text).get<std::string>();
    EXPECT_TRUE(text.starts_with("Gagal mem-parsing markdown : Deserialize error: Sequence([Sequence([Sequence(["))
        << text;
    EXPECT_TRUE(text.ends_with("...: duplicated key in mapping at byte 330 line 13 column 3"))
        << text;
    EXPECT_LT(text.size(), 1200u);
}

// Saves kRecord over old front matter. Entries beyond the nine are carried after them as written,
// except when the aliases exceed the budget: then nothing is carried. A 20000-entry mapping is
// carried too, and each save must finish within the deadline.
TEST(ArticlesHostile, SavingOverAliasHeavyOrWideFrontMatterIsQuick) {
    std::string wide = "extra:\n";
    for (int i = 0; i < 20000; ++i) wide += "  k" + std::to_string(100000 + i) + ": v\n";
    const std::string within = "bomb:\n" + nested_aliases(5, true, "  ");
    struct Case {
        std::string name, old_front_matter, carried;
    } cases[] = {
        {"aliases beyond the budget: nothing is carried",
         "title: x\nbomb:\n" + nested_aliases(9, true, "  ") + "weight: 1\n", ""},
        {"aliases within the budget are carried as they stand", "title: x\n" + within, within},
        {"a mapping of 20,000 entries is carried", "title: x\n" + wide, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        write_file(p.file("a.md"), "---\n" + c.old_front_matter + "---\nLama\n");
        const test::ChildAnswer answer = test::in_child_with_limits(kDeadlineMs, kExtraMemory, [&] {
            return invoke("simpan_konten", args(p.root, "posts", "a.md", kRecord)).json;
        });
        EXPECT_TRUE(answer.finished);
        EXPECT_EQ(answer.text, "null");
        // Compared whole: a diff of such texts would take longer than the save.
        const std::string saved = read_file(p.file("a.md"));
        // Only the first 2000 characters are shown if the comparison fails.
        EXPECT_TRUE(saved == with_nine(c.carried)) << saved.substr(0, 2000);
    }
}

}  // namespace
}  // namespace ruvo
