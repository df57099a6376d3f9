// Entries beyond the nine that the old file carries survive a save, through
// the real commands on real files.
#include "content/front_matter_carry.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "article_fixture.hpp"
#include "content/articles.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

using namespace article_fixture;
using test::invoke;
using test::read_file;
using test::write_file;

// Saves kRecord over a file holding `old_front_matter` and answers the new file.
std::string save_over(std::string_view old_front_matter) {
    Project p;
    write_file(p.file("a.md"), "---\n" + std::string(old_front_matter) + "\n---\nLama\n");
    const auto saved = invoke("simpan_konten", args(p.root, "posts", "a.md", kRecord));
    EXPECT_EQ(saved.json, "null");
    const auto read = invoke("baca_konten", args(p.root, "posts", "a.md"));
    EXPECT_EQ(read.json, kRecord.substr(7)) << read_file(p.file("a.md"));
    return read_file(p.file("a.md"));
}

TEST(ArticlesCarry, ForeignEntriesFollowTheNineByteForByte) {
    const std::string old_front_matter =
        "# Judul halaman\n"
        "title: Lama\n"
        "description: \"Sebuah: deskripsi\"   # komentar\n"
        "weight: 10\n"
        "\n"
        "# menu utama\n"
        "menu:\n"
        "  main:\n"
        "    parent: docs\n"
        "date: 2015-11-12T00:00:00Z\n"
        "aliases: [/lama/, /old/]\n"
        "excerpt: >-\n"
        "  Baris satu\n"
        "\n"
        "  baris dua\n"
        "cSpell:ignore: foo bar\n"
        "Title: Besar\n"
        "params: {a: 1, b: [x, y]}\n"
        "tags: [q]\n"
        "draft: true";
    EXPECT_EQ(save_over(old_front_matter),
              with_nine("description: \"Sebuah: deskripsi\"   # komentar\n"
                        "weight: 10\n"
                        "\n"
                        "# menu utama\n"
                        "menu:\n"
                        "  main:\n"
                        "    parent: docs\n"
                        "aliases: [/lama/, /old/]\n"
                        "excerpt: >-\n"
                        "  Baris satu\n"
                        "\n"
                        "  baris dua\n"
                        "cSpell:ignore: foo bar\n"
                        "params: {a: 1, b: [x, y]}\n"));
}

TEST(ArticlesCarry, EntriesThatCannotStandAloneAreWrittenFromTheirValues) {
    // An alias of an anchor among the nine, and an alias of an earlier foreign anchor.
    EXPECT_EQ(save_over("title: &t Judul\nseo: *t\nlist: &l [1, '2', {k: v}]\nagain: *l\ndate: d\ndraft: false"),
              with_nine("seo: Judul\nlist: &l [1, '2', {k: v}]\nagain:\n  - 1\n  - '2'\n  -\n    k: v\n"));
    // An indented root cannot be carried as it stood.
    EXPECT_EQ(save_over("--- !!map\n  title: a\n  weight: 3\n  date: d\n  draft: false"),
              with_nine("weight: 3\n"));
    // Kinds and texts keep their types when written afresh.
    EXPECT_EQ(save_over("title: &t x\nm: {a: *t, n: ~, f: 1.5, i: 0x1F, b: yes, s: '7', e: {}, q: [], "
                        "long: \"l1\\nl2\"}\ndate: d\ndraft: false"),
              with_nine("m:\n  a: x\n  n: null\n  f: 1.5\n  i: 31\n  b: yes\n  s: '7'\n  e: {}\n  q: []\n"
                        "  long: |-\n    l1\n    l2\n"));
}

TEST(ArticlesCarry, TrailingLineBreaksOfTheLastEntryAreKept) {
    const std::string file = save_over("excerpt: |+\n  a\n\n\ntitle: x\ndate: d\ndraft: false");
    EXPECT_EQ(file, with_nine("excerpt: |+\n  a\n\n\n", "...\n"));
}

// Saves a record whose last own value is `thumb` over an article holding
// `old_file`, checks that it reads back as saved and answers the file.
std::string save_thumb_over(std::string_view old_file, const std::string& thumb) {
    Project p;
    write_file(p.file("a.md"), old_file);
    KontenMarkdown record;
    record.frontMatter.title = "T";
    record.frontMatter.date = "d";
    record.frontMatter.thumb = thumb;
    const Status saved = simpan_konten(p.root, "posts", "a.md", record);
    EXPECT_TRUE(saved.ok()) << saved.error();
    const std::string file = read_file(p.file("a.md"));
    auto back = baca_konten(p.root, "posts", "a.md");
    EXPECT_TRUE(back.ok()) << back.error();
    if (back.ok()) {
        EXPECT_EQ(back->frontMatter, record.frontMatter) << file;
    }
    return file;
}

TEST(ArticlesCarry, ALastOwnValueEndingInALineBreakKeepsTheEntriesAfterIt) {
    EXPECT_TRUE(save_thumb_over("---\ntitle: x\nweight: 5\n---\n", "a\n").ends_with(
        "thumb: |\n  a\nweight: 5\n---\n\n"));
}

// An indented comment after a literal block would join the block; such an
// entry is written afresh so that the value before it stays as it was.
TEST(ArticlesCarry, LinesThatWouldJoinTheLastOwnValueAreNotCarried) {
    EXPECT_TRUE(save_thumb_over("---\ntitle: x\n  # indented note\nweight: 5\n---\n", "a\nb")
                    .ends_with("thumb: |-\n  a\n  b\nweight: 5\n---\n\n"));
}

TEST(ArticlesCarry, NothingIsCarriedFromFrontMatterThatIsNoBlockMapping) {
    const std::string plain = with_nine("");
    for (std::string_view old_front_matter :
         {"{title: a, weight: 1}", "- a\n- b", "title: [unclosed\nweight: 1", "just text", "title: a\ndraft: true",
          "weight: 1\nweight: 2"}) {
        EXPECT_EQ(save_over(old_front_matter), plain) << old_front_matter;
    }
    Project p;
    write_file(p.file("toml.md"), "+++\nweight = 1\n+++\n");
    write_file(p.file("latin1.md"), "---\nweight: caf\xe9\n---\n");
    for (const char* name : {"toml.md", "latin1.md"}) {
        EXPECT_EQ(invoke("simpan_konten", args(p.root, "posts", name, kRecord)).json, "null");
        EXPECT_EQ(read_file(p.file(name)), plain);
    }
}

TEST(ArticlesCarry, LaterDocumentsAreNotCarried) {
    EXPECT_EQ(save_over("weight: 1\n...\n--- # kedua\nother: 2"), with_nine("weight: 1\n"));
}

// Hugo reads front-matter keys without regard to case: a carried Title or Draft
// would override what the writer saved.
TEST(ArticlesCarry, KeysThatDifferFromTheNineOnlyInCaseAreNotCarried) {
    EXPECT_EQ(save_over("title: Judul\ndraft: true\nTitle: LAIN\nDraft: false\nDATE: 2020\nsLuG: s\nAUTHOR: b\n"
                        "Categories: [c]\nTags: [t]\nReferensi: [r]\nThumb: z\nweight: 1\ndate: d"),
              with_nine("weight: 1\n"));
    // Hugo lower-cases U+0130 to i; other letters beyond ASCII make another key.
    EXPECT_EQ(save_over("T\u0130TLE: LAIN\nt\u00eftle: lain\ntitles: x\ntitle: a\ndate: d\ndraft: true"),
              with_nine("t\u00eftle: lain\ntitles: x\n"));
}

TEST(ArticlesCarry, ASavedArticleWithLookAlikeKeysReadsInHugoAsTheEditorsDraft) {
    if (std::system("hugo version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hugo";
    Project p;
    write_file(p.root + "/config.toml", "baseURL = 'http://example.org/'\ntitle = 'Situs'\n");
    write_file(p.file("a.md"), "---\ntitle: Judul\ndate: 2024-01-01\ndraft: true\nTitle: LAIN\nDraft: false\n"
                               "weight: 3\n---\n\nIsi\n");
    const std::string record =
        R"("data":{"frontMatter":{"title":"Judul","slug":null,"date":"2024-01-01","draft":true,"author":null,)"
        R"("categories":null,"tags":null,"referensi":null,"thumb":null},"konten":"Isi"})";
    ASSERT_EQ(invoke("simpan_konten", args(p.root, "posts", "a.md", record)).json, "null");

    FILE* pipe = ::popen(("cd '" + p.root + "' && hugo list all 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listed.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << listed;
    // path,slug,title,date,expiryDate,publishDate,draft,permalink
    EXPECT_NE(listed.find("\ncontent/posts/a.md,,Judul,2024-01-01T00:00:00Z,"), std::string::npos) << listed;
    EXPECT_NE(listed.find(",true,http://example.org/posts/a/"), std::string::npos) << listed;
}

}  // namespace
}  // namespace ruvo
