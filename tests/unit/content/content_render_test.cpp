// The article writer: the exact file text and the style of every value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_file.hpp"
#include "content/content_render.hpp"
#include "support/text_rules.hpp"

namespace ruvo {
namespace {

// The smallest front matter these tests start from: title, date and draft set, and every optional
// field left unset so that it renders as null.
FrontMatter minimal() {
    FrontMatter fm;
    fm.title = "Halo";
    fm.date = "2024-01-01";
    fm.draft = false;
    return fm;
}

// An error from the writer fails the current test here, and an empty string is returned so that
// later substring checks fail instead of reading a failed result.
std::string render(const FrontMatter& fm, std::string_view body = "") {
    Result<std::string> file = render_content_file(fm, body);
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : std::string();
}

// The title's lines as written, up to the slug line.
std::string title_lines(std::string_view title) {
    FrontMatter fm = minimal();
    fm.title = std::string(title);
    const std::string file = render(fm);
    // The cut runs from the title key to the slug line. The slug is always null in these files, so
    // the result holds every line the title takes, block lines included.
    const size_t start = file.find("title:");
    const size_t end = file.find("slug: null\n");
    return file.substr(start, end - start);
}

// A whole file for one tag and a short body: the opening line, the nine keys in a fixed order, the
// closing line, and one empty line before the body.
TEST(ContentRender, WorkedExampleIsExact) {
    FrontMatter fm = minimal();
    fm.tags = std::vector<std::string>{"a"};
    const std::string file = render(fm, "Isi");
    const std::string expected =
        "---\n"
        "title: Halo\n"
        "slug: null\n"
        "date: 2024-01-01\n"
        "draft: false\n"
        "author: null\n"
        "categories: null\n"
        "tags:\n"
        "- a\n"
        "referensi: null\n"
        "thumb: null\n"
        "---\n"
        "\n";
    // Pins the length of the literal itself: 4 for the opening line, 12 title, 11 slug, 17 date,
    // 13 draft, 13 author, 17 categories, 6 and 4 for the tag list, 16 referensi, 12 thumb, 4
    // closing, 1 empty, which sums to 130.
    EXPECT_EQ(expected.size(), 130u);
    EXPECT_EQ(file, expected + "Isi");

    // An empty list differs from an unset one: it renders in flow form as [] rather than null.
    fm.tags = std::vector<std::string>{};
    EXPECT_NE(render(fm, "Isi").find("tags: []\nreferensi: null\n"), std::string::npos);
    // A title that would read back as a number is single-quoted.
    fm.title = "2024";
    EXPECT_NE(render(fm, "Isi").find("title: '2024'\n"), std::string::npos);
}

// Every field is set at once. Draft renders as true, an empty author as '', both duplicate
// categories are kept, an empty tag list is [], and a URL with a space stays plain.
TEST(ContentRender, EveryFieldInOrderWithItsForm) {
    FrontMatter fm;
    fm.title = "T";
    fm.slug = "s";
    fm.date = "d";
    fm.draft = true;
    fm.author = "";
    fm.categories = std::vector<std::string>{"x", "x"};
    fm.tags = std::vector<std::string>{};
    fm.referensi = std::vector<std::string>{"https://example.com/a b"};
    fm.thumb = "/img/a.png";
    // The body's CR LF and trailing blank line come through after the empty separator line
    // unchanged.
    EXPECT_EQ(render(fm, "body\r\n\n"),
              "---\ntitle: T\nslug: s\ndate: d\ndraft: true\nauthor: ''\ncategories:\n- x\n- x\ntags: []\n"
              "referensi:\n- https://example.com/a b\nthumb: /img/a.png\n---\n\nbody\r\n\n");
}

// One text and the exact title lines expected for it.
struct StyleCase {
    std::string text;
    std::string written;  // the title's lines
};

// Each mismatch names its text, so one loop can check many cases.
void expect_styles(const std::vector<StyleCase>& cases) {
    for (const StyleCase& c : cases) {
        EXPECT_EQ(title_lines(c.text), c.written) << "text: " << c.text;
    }
}

// Each text here must come out single-quoted. The list spans the null and boolean spellings,
// number forms with signs, bases, exponents and magnitudes beyond 64 bits, and the infinity and
// not-a-number spellings.
TEST(ContentRender, ReservedFormsAreSingleQuoted) {
    std::vector<StyleCase> cases;
    for (const char* text :
         {"", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "2024", "+1", "-0",
          "0123", "1.5", ".5", "1.", "-.5e-3", "1e5", "1E+5", "1e400", "99999999999999999999", "0x1F", "0x-1",
          "0x+a", "0o17", "0o-7", ".inf", "-.Inf", "+.INF", ".nan", ".NaN", ".NAN", "0b101", "-0b1", "+0b0",
          "+0x1F", "-0o7", "0x8000000000000000", "0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "++1", "+-1"}) {
        // None of these texts holds a single quote, so the expected form is just the text between
        // quotes, with nothing doubled.
        cases.push_back({text, "title: '" + std::string(text) + "'\n"});
    }
    expect_styles(cases);
}

// These stay plain because they read back as text: date-like values, words such as yes and off,
// incomplete numbers such as 0x or 1e, a '#' or ':' with no space after it, and non-ASCII text.
TEST(ContentRender, PlainWhenItReadsBackAsText) {
    std::vector<StyleCase> cases;
    for (const char* text :
         {"Halo", "it's", "2024-01-01", "2015-11-12T00:00:00Z", "yes", "no", "on", "off", "NaN", "inf", "1_000",
          "a#b", "a:b", "0x", "0xG", "0b2", "0b", "+", "-a", "?a", ":a", "a-", "1e", "e5", "1.2.3",
          "0x1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "Selamat pagi, dunia", "日本語のタイトル", "Kopi ☕ dan 😀",
          "a\u00A0", "--x", "..x", "a, b", "a]"}) {
        cases.push_back({text, "title: " + std::string(text) + "\n"});
    }
    expect_styles(cases);
}

// Each of these would change meaning if written plain. Causes include a colon and space, a
// trailing colon, a leading indicator character, leading or trailing spaces, document markers and
// flow brackets. Inside single quotes a quote is doubled, as in it''s.
TEST(ContentRender, SingleQuotedWhenPlainWouldNotHold) {
    expect_styles({
        {"Halo: dunia", "title: 'Halo: dunia'\n"},
        {"a:", "title: 'a:'\n"},
        {"#1", "title: '#1'\n"},
        {"- a", "title: '- a'\n"},
        {"-", "title: '-'\n"},
        {"?", "title: '?'\n"},
        {": x", "title: ': x'\n"},
        {" a", "title: ' a'\n"},
        {"a ", "title: 'a '\n"},
        {"a #b", "title: 'a #b'\n"},
        {"---", "title: '---'\n"},
        {"---x", "title: '---x'\n"},
        {"...", "title: '...'\n"},
        {"[a]", "title: '[a]'\n"},
        {"{a}", "title: '{a}'\n"},
        {",a", "title: ',a'\n"},
        {"&a", "title: '&a'\n"},
        {"*a", "title: '*a'\n"},
        {"!a", "title: '!a'\n"},
        {"|a", "title: '|a'\n"},
        {">a", "title: '>a'\n"},
        {"'a'", "title: '''a'''\n"},
        {"\"a\"", "title: '\"a\"'\n"},
        {"%a", "title: '%a'\n"},
        {"@a", "title: '@a'\n"},
        {"`a", "title: '`a'\n"},
        {"it's: ok", "title: 'it''s: ok'\n"},
    });
}

TEST(ContentRender, DoubleQuotedWithEscapes) {
    expect_styles({
        {"a\tb", "title: \"a\\tb\"\n"},
        {"a\rb", "title: \"a\\rb\"\n"},
        {std::string("\0", 1), "title: \"\\0\"\n"},
        {"\a\b\v\f\x1b", "title: \"\\a\\b\\v\\f\\e\"\n"},
        {"\x01\x1f\x7f", "title: \"\\x01\\x1F\\x7F\"\n"},
        {"a\u0085b", "title: \"a\\Nb\"\n"},
        {"a\u2028b", "title: \"a\\Lb\"\n"},
        {"\u2029", "title: \"\\P\"\n"},
        {"\u009f", "title: \"\\x9F\"\n"},
        {"\uFEFFa", "title: \"\\uFEFFa\"\n"},
        {"\uFFFE\uFFFF", "title: \"\\uFFFE\\uFFFF\"\n"},
        {"\tq\"b\\s ü", "title: \"\\tq\\\"b\\\\s ü\"\n"},
        // Line feeds go literal unless something on the lines would be lost.
        {"a \nb", "title: \"a \\nb\"\n"},
        {"a\nb ", "title: \"a\\nb \"\n"},
        {"a\n\tb", "title: \"a\\n\\tb\"\n"},
        {"a\r\nb", "title: \"a\\r\\nb\"\n"},
        {"a\nb\u2028c", "title: \"a\\nb\\Lc\"\n"},
        // A separator before what would start a comment or end a key: the escape
        // carries it, and what follows stays as it is.
        {"a\u2029#", "title: \"a\\P#\"\n"},
        {"\u2029# b: c", "title: \"\\P# b: c\"\n"},
        {"a\u0085#", "title: \"a\\N#\"\n"},
        {" a\u2028b ", "title: \" a\\Lb \"\n"},
        // Past the short-text room of a string, so that a read beyond its end leaves it.
        {std::string(40, 'x') + "\u2029#", "title: \"" + std::string(40, 'x') + "\\P#\"\n"},
    });
}

// Multi-line text becomes a literal block. It takes |- with no final line break, | with one, and
// |+ with more. An indentation indicator of 2 is added when the first line starts with a space or
// is empty. Lines inside the block are kept as text, even # or --- lines.
TEST(ContentRender, LiteralBlocksWithIndicators) {
    expect_styles({
        {"a\nb", "title: |-\n  a\n  b\n"},
        {"a\n", "title: |\n  a\n"},
        {" a\nb", "title: |2-\n   a\n  b\n"},
        {"\na", "title: |2-\n\n  a\n"},
        {"a\n\nb\n", "title: |\n  a\n\n  b\n"},
        {"# not a comment\n---\n...\n", "title: |\n  # not a comment\n  ---\n  ...\n"},
        {"a: b\n- c", "title: |-\n  a: b\n  - c\n"},
    });
    // Kept line breaks at the end mark the file with a document end line when the
    // block is the last literal written.
    FrontMatter fm = minimal();
    // Two trailing breaks are kept with |+, and the file then gets a "..." document end line just
    // before the closing delimiter.
    fm.title = "a\n\n";
    EXPECT_EQ(render(fm),
              "---\ntitle: |+\n  a\n\nslug: null\ndate: 2024-01-01\ndraft: false\nauthor: null\ncategories: null\n"
              "tags: null\nreferensi: null\nthumb: null\n...\n---\n\n");
    // A lone line break gives an empty first line, so the block needs both the indicator 2 and the
    // + that keeps the break.
    fm.title = "\n";
    EXPECT_TRUE(render(fm).starts_with("---\ntitle: |2+\n\nslug: null\n"));
    // The thumb is now the last literal and ends without a break, so no document end line is
    // written despite the |2+ title above it.
    fm.thumb = "x\ny";
    EXPECT_TRUE(render(fm).ends_with("thumb: |-\n  x\n  y\n---\n\n"));
    // The last literal keeps its breaks again, and the "..." line returns.
    fm.thumb = "x\n\n\n";
    EXPECT_TRUE(render(fm).ends_with("thumb: |+\n  x\n\n\n...\n---\n\n"));
}

TEST(ContentRender, ListItemsUseTheSameStyles) {
    FrontMatter fm = minimal();
    // List items follow the scalar rules. An empty item is '', a number is quoted, an inner space
    // stays plain, a break makes a block under "- ", and a tab is double-quoted.
    fm.categories = std::vector<std::string>{"", "2024", "a b", "x\ny", "- z", "\t"};
    const std::string file = render(fm);
    EXPECT_NE(file.find("categories:\n- ''\n- '2024'\n- a b\n- |-\n  x\n  y\n- '- z'\n- \"\\t\"\ntags: null\n"),
              std::string::npos)
        << file;
    // The categories list holds the last literal written, so the document end line follows thumb:
    // null.
    fm.categories = std::vector<std::string>{"x\n\n"};
    EXPECT_TRUE(render(fm).ends_with("thumb: null\n...\n---\n\n"));
}

// Values are never folded: a 5000-character plain value stays on one line, and so does a quoted
// one, whose leading quote is doubled.
TEST(ContentRender, LongValuesStayOnTheirLine) {
    const std::string long_text(5000, 'x');
    EXPECT_EQ(title_lines(long_text + " y"), "title: " + long_text + " y\n");
    EXPECT_EQ(title_lines("'" + long_text), "title: '''" + long_text + "'\n");
}

TEST(ContentRender, BodyIsAppendedUnchanged) {
    // The body follows the closing line and empty line byte for byte, even when it holds its own
    // delimiter lines, a lone CR or trailing spaces.
    for (std::string_view body : {"", "Isi", "Isi\n", "\n\n\nA", "---\nb\n---\n", "a\r\nb\rc  "}) {
        const std::string file = render(minimal(), body);
        EXPECT_TRUE(file.ends_with(std::string("thumb: null\n---\n\n") + std::string(body)));
    }
}

// Everything written reads back to the same fields; only the end of the last
// key's text may lose white space that the writer leaves unquoted.
TEST(ContentRender, WrittenFilesReadBack) {
    const std::vector<std::string> texts = {
        "", "Halo", "it's", "0x-1", "1e400", "0x8000000000000000", "-0b1", "+0x1F", "2024", "~", "null", "Null",
        "true", "yes", ".NaN", "1_000", "a\u2028b", "\u2029", "a\nb\u2028c", "a\tb", "\ttab", "trailing  ",
        "  leading", "a \nb", "a\nb ", "a\n", "a\n\n", "\n", "\n\n\n", " a\nb", "\na", "x\r\ny", "x\ry",
        "\u0085", "\uFEFF", std::string("\0nul", 4), "\x7f\x1b", "# c", "- a", "a: b", "a #b", "---", "...",
        "...\n---\n", "  \n  x", "\"q\" \\ ", "Kopi ☕ 😀 日本語", "x\u00A0", "x\u3000", "\u00A0x", "[a, b]",
        "{a: 1}", "&anchor", "*alias", "!tag", "%directive", "@at", "`tick", "|", ">", "'", "\"",
        "a\u2029#", "\u2029# b", "a\u0085#", "a\u2028: b", " a\u2029 ", "#a\u2028", std::string(40, 'x') + "\u2029#"};
    // Each text goes into every string field and into both list kinds at once, so one file checks
    // each position a value can take.
    for (const std::string& text : texts) {
        FrontMatter fm = minimal();
        fm.title = text;
        fm.slug = text;
        fm.date = text;
        fm.draft = true;
        fm.author = text;
        fm.categories = std::vector<std::string>{text, text};
        fm.tags = std::vector<std::string>{};
        fm.referensi = std::vector<std::string>{text};
        fm.thumb = text;
        const std::string file = render(fm, "Isi\n");
        const SplitFile split = split_front_matter(file);
        ASSERT_TRUE(split.front_matter.has_value()) << file;
        // The body was written with a final line break; the split gives it back without one.
        EXPECT_EQ(split.body, "Isi");
        Result<std::optional<FrontMatter>> back = parse_front_matter(*split.front_matter);
        ASSERT_TRUE(back.ok()) << back.error() << "\n" << file;
        ASSERT_TRUE(back->has_value()) << file;
        FrontMatter read = **back;
        // The one loss: white space at the very end of the last key's value.
        ASSERT_TRUE(read.thumb.has_value() || trim_white_space_end(text).empty()) << file;
        if (read.thumb) {
            EXPECT_TRUE(*read.thumb == text || *read.thumb == trim_white_space_end(text)) << file;
        }
        // The thumb was checked above, so it is copied over before the whole records are compared.
        read.thumb = fm.thumb;
        EXPECT_EQ(read, fm) << file;
    }
}

TEST(ContentRender, LastKeyLosesOnlyUnquotedTrailingWhiteSpace) {
    const struct {
        std::string thumb, read;
    } cases[] = {
        {"a\n", "a"}, {"a\u00A0", "a"}, {"a\u3000", "a"}, {"a\n\n", "a\n\n"}, {"a ", "a "}, {"a\t", "a\t"},
        // What the trim would leave reads as something else (a sequence, a boolean):
        // quoted, so nothing is lost.
        {"-\u00A0", "-\u00A0"}, {"true\u3000", "true\u3000"},
    };
    // A trailing single break, no-break space or ideographic space on the last key is lost. Two
    // breaks, a space and a tab survive, since they force |+ or quotes.
    for (const auto& c : cases) {
        FrontMatter fm = minimal();
        fm.thumb = c.thumb;
        const SplitFile split = split_front_matter(render(fm));
        Result<std::optional<FrontMatter>> back = parse_front_matter(*split.front_matter);
        ASSERT_TRUE(back.ok() && back->has_value());
        // Compares the read optional with the expected text, so a thumb read back as unset fails
        // too.
        EXPECT_EQ((*back)->thumb, c.read);
    }
}

TEST(ContentRender, TwentyThousandTagsReadBack) {
    FrontMatter fm = minimal();
    fm.tags = std::vector<std::string>();
    // Twenty thousand distinct tags check that a long sequence is written and read back whole,
    // with none dropped or reordered.
    for (int i = 0; i < 20000; ++i) fm.tags->push_back("tag-" + std::to_string(i));
    const std::string file = render(fm);
    Result<std::optional<FrontMatter>> back = parse_front_matter(*split_front_matter(file).front_matter);
    ASSERT_TRUE(back.ok() && back->has_value());
    EXPECT_EQ(**back, fm);
}

}  // namespace
}  // namespace ruvo
