// Reading article files: splitting off the front matter and reading its YAML.
#include "content/content_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// ---- Splitting ----

struct SplitCase {
    // Label streamed after each failed expectation, so a failure names its case.
    const char* name;
    // The whole file as given to the splitter; it may hold CRLF endings, invalid UTF-8 or a
    // byte-order mark.
    std::string text;
    // Expected front matter, already trimmed of surrounding white space and with CRLF turned into
    // LF, as in "title: a\nb: c" from the Windows case.
    std::optional<std::string> front;  // none: no front matter
    // Expected body; it is checked only when front is set, so cases without front matter write ""
    // here without meaning it.
    std::string body;
};

// The opening line must be exactly three hyphens, optionally followed by white space, and the
// closing line must be another such line; empty or blank front matter counts as none. The body
// drops leading empty lines and one final line feed: "x\n\n" keeps "x\n", and in "x\r\n\r" the
// CRLF becomes LF while the lone CR stays, giving "x\n\r".
TEST(SplitFrontMatter, FollowsTheSplittingRules) {
    // Each case names one rule; cases with std::nullopt show inputs that must not split, such as a
    // BOM, four hyphens, TOML delimiters or text after the hyphens.
    const std::vector<SplitCase> cases = {
        {"empty", "", std::nullopt, ""},
        {"three bytes", "---", std::nullopt, ""},
        {"delimiter and line feed only", "---\n", std::nullopt, ""},
        {"no second delimiter", "---\ntitle: a\ndate: b\n", std::nullopt, ""},
        {"nothing between the delimiters", "---\n---\nbody", std::nullopt, ""},
        {"only white space between", "---\n  \n\t\n---\nbody", std::nullopt, ""},
        {"plain", "---\ntitle: a\n---\nbody", "title: a", "body"},
        {"spaces after the opening", "---   \ntitle: a\n---\n", "title: a", ""},
        {"no-break space after the closing", "---\ntitle: a\n---\u00a0\nIsi", "title: a", "Isi"},
        {"Windows line endings", "---\r\ntitle: a\r\nb: c\r\n---\r\n\r\nIsi\r\nx\r\n", "title: a\nb: c", "Isi\nx"},
        {"space before the hyphens", " ---\ntitle: a\n---\n", std::nullopt, ""},
        {"byte-order mark", "\xEF\xBB\xBF---\ntitle: a\n---\n", std::nullopt, ""},
        {"four hyphens", "----\ntitle: a\n---\n", std::nullopt, ""},
        {"toml", "+++\ntitle = 'a'\n+++\nIsi", std::nullopt, ""},
        {"text after the hyphens", "--- x\ntitle: a\n---\n", std::nullopt, ""},
        {"closing line with text is no closing", "---\ntitle: a\n--- x\n", std::nullopt, ""},
        {"later delimiter stays in the body", "---\na: 1\n---\nx\n---\ny", "a: 1", "x\n---\ny"},
        {"ends right after the closing line", "---\na: 1\n---", "a: 1", ""},
        {"body with final line feed", "---\na: 1\n---\nIsi\n", "a: 1", "Isi"},
        {"three empty lines before the body", "---\na: 1\n---\n\n\n\nIsi", "a: 1", "Isi"},
        {"first body line of spaces kept", "---\na: 1\n---\n  \nIsi", "a: 1", "  \nIsi"},
        {"trailing spaces kept", "---\na: 1\n---\nIsi  \nx \n", "a: 1", "Isi  \nx "},
        {"lone carriage returns stay", "---\na: 1\n---\nx\ry\r", "a: 1", "x\ry\r"},
        {"only the last of two line feeds goes", "---\na: 1\n---\nx\n\n", "a: 1", "x\n"},
        {"empty Windows lines before the body", "---\na: 1\n---\r\n\r\n\r\nIsi\r\n", "a: 1", "Isi"},
        {"a carriage return alone on the last line", "---\na: 1\n---\nx\r\n\r", "a: 1", "x\n\r"},
        {"front matter trimmed of Unicode spaces", "---\n\u3000\n  a: 1 \u00a0\u2029\n\n---\nb", "a: 1", "b"},
        {"carriage return inside a line stays", "---\na: x\ry\n---\n", "a: x\ry", ""},
        {"byte-order mark is not white space", "---\n\xEF\xBB\xBF" "a: 1\n---\n", "\xEF\xBB\xBF" "a: 1", ""},
        {"invalid bytes are not white space", "---\na: 1\xC3\n---\n", "a: 1\xC3", ""},
        {"an overlong space is not white space", "---\n\xC0\xA0" "a: 1\xC0\xA0\n---\xC0\xA0\n---\n",
         "\xC0\xA0" "a: 1\xC0\xA0\n---\xC0\xA0", ""},
    };
    // Each case runs through both splitters so the borrowing and the owning versions cannot drift
    // apart.
    for (const auto& c : cases) {
        // A text the caller gives up splits the same, its body made in place.
        for (const SplitFile& split : {split_front_matter(c.text), split_owned_front_matter(std::string(c.text))}) {
            // Comparing the optionals checks both whether front matter was found and its exact
            // text.
            EXPECT_EQ(split.front_matter, c.front) << c.name;
            // Without front matter the body's value is not part of the contract, so it is skipped.
            if (c.front) {
                EXPECT_EQ(split.body, c.body) << c.name;
            }
        }
    }
}

// ---- Reading the front matter ----

std::string show(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }
// Renders an absent list as "-" and a present one as ['a','b'], so an empty list ("[]") stays
// distinct from a missing key.
std::string show(const std::optional<std::vector<std::string>>& list) {
    if (!list) return "-";
    std::string out = "[";
    // The comma goes before every item but the first, so ['x'] has no separator.
    for (size_t i = 0; i < list->size(); ++i) out += (i ? "," : "") + ("'" + (*list)[i] + "'");
    return out + "]";
}

// One line for each of the three outcomes.
std::string outcome(std::string_view front) {
    // The result carries either an error text or an optional record; the three branches below map
    // these to "fail …", "nothing" or a rendered record.
    auto result = parse_front_matter(front);
    if (!result.ok()) return "fail " + result.error();
    // A successful read that yields no record, as for a document holding only comments or null.
    if (!result->has_value()) return "nothing";
    const FrontMatter& f = **result;
    // Fields are printed in a fixed order, with quotes around texts, so any change in one field
    // alters the whole line compared by the tests.
    return "title='" + f.title + "' slug=" + show(f.slug) + " date='" + f.date + "' draft=" + (f.draft ? "true" : "false") +
           " author=" + show(f.author) + " categories=" + show(f.categories) + " tags=" + show(f.tags) +
           " referensi=" + show(f.referensi) + " thumb=" + show(f.thumb);
}

// The three required keys, so cases can append optional or extra keys and still reach a record.
const std::string kBase = "title: T\ndate: D\ndraft: false\n";
// Starts with a space and skips the title, so "title='T'" + kEmpty is the rendering of kBase with
// every optional key absent.
const std::string kEmpty = " slug=- date='D' draft=false author=- categories=- tags=- referensi=- thumb=-";

// Unknown keys and keys differing only in case are ignored, and null optional values read as
// absent while '' stays an empty text. Anchors and aliases resolve, so date *t becomes 'Judul'.
// Block scalars keep YAML folding: |- gives "a\nb" and > gives "c d\n". Only the first document is
// read, and "True" is accepted as a boolean.
TEST(ParseFrontMatter, ReadsTheNineKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kBase, "title='T'" + kEmpty},
        {"title: Halo\nslug: halo\ndate: 2024-01-01\ndraft: true\nauthor: A\ncategories: [a, b]\ntags:\n- x\nreferensi: []\n"
         "thumb: img.png\n",
         "title='Halo' slug='halo' date='2024-01-01' draft=true author='A' categories=['a','b'] tags=['x'] referensi=[] "
         "thumb='img.png'"},
        {"title: '2024'\ndate: \"2024\"\ndraft: True\n", "title='2024' slug=- date='2024' draft=true author=- "
                                                          "categories=- tags=- referensi=- thumb=-"},
        {kBase + "slug:\nauthor: ~\ntags: null\ncategories:\nthumb: !!null x\n", "title='T'" + kEmpty},
        {kBase + "Title: other\nweight: 5\ndescription: [x, {y: z}]\n", "title='T'" + kEmpty},
        {kBase + "slug: ''\n", "title='T' slug='' date='D' draft=false author=- categories=- tags=- referensi=- thumb=-"},
        {"title: &t Judul\ndate: *t\ndraft: !!bool false\n", "title='Judul'" + std::string(" slug=- date='Judul'") +
                                                               " draft=false author=- categories=- tags=- referensi=- thumb=-"},
        {"title: |-\n  a\n  b\ndate: >\n  c\n  d\ndraft: false\n",
         "title='a\nb' slug=- date='c d\n' draft=false author=- categories=- tags=- referensi=- thumb=-"},
        {"? title\n: T\n\"date\": D\n'draft': false\n", "title='T'" + kEmpty},
        {kBase + "---\nanother: document\n---\n[1, 2]\n", "title='T'" + kEmpty},
        {"title: Halo dunia\ndate: D\ndraft: false\nthumb: 😀 日本語\n",
         "title='Halo dunia' slug=- date='D' draft=false author=- categories=- tags=- referensi=- thumb='😀 日本語'"},
        {"{title: T, date: D, draft: false}", "title='T'" + kEmpty},
        {"--- !!map\ntitle: T\ndate: D\ndraft: false\n", "title='T'" + kEmpty},
        // Keys of other kinds become texts; two that give the same text: the later wins.
        {kBase + "1: a\n'1': b\ntrue: c\n~: d\n1.5: e\n[a]: f\n{b: c}: g\n", "title='T'" + kEmpty},
        {"!!str title: T\ndate: D\ndraft: false\n", "title='T'" + kEmpty},
    };
    // The input is streamed on failure because several cases differ only in small details.
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(ParseFrontMatter, NothingForAnEmptyOrNullDocument) {
    // Comments only, null in its spellings, an empty text and a null first document followed by a
    // mapping all give no record, since only the first document counts.
    for (const std::string text : {"# only a comment", "# a\n# b\n", "~", "null", "!!null x", "--- ~\n---\ntitle: T", ""}) {
        EXPECT_EQ(outcome(text), "nothing") << text;
    }
}

// A quoted "2024" is text, but a plain 2024, 1.5 or an empty value is not. The plain
// timestamp-like date is still read as text, and draft accepts no yes or quoted 'true'.
TEST(ParseFrontMatter, KindFailures) {
    const std::string string_failure = "fail Type error, expected: string";
    const std::string bool_failure = "fail Type error, expected: boolean";
    const std::string array_failure = "fail Type error, expected: array";
    // Raised when the first document is not a mapping, even if a later document would be one.
    const std::string map_failure = "fail Type error, expected: hash map";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"title: 2024\ndate: D\ndraft: false", string_failure},
        {"title:\ndate: D\ndraft: false", string_failure},
        {"title: [a]\ndate: D\ndraft: false", string_failure},
        {"title: T\ndate: 2024-01-01 00:00:00\ndraft: false", "title='T' slug=- date='2024-01-01 00:00:00' draft=false "
                                                             "author=- categories=- tags=- referensi=- thumb=-"},
        {"title: T\ndate: 1.5\ndraft: false", string_failure},
        {"title: T\ndate: D\ndraft: yes", bool_failure},
        {"title: T\ndate: D\ndraft:", bool_failure},
        {"title: T\ndate: D\ndraft: 'true'", bool_failure},
        {"title: T\ndate: D\ndraft: [true]", bool_failure},
        {kBase + "slug: 5", string_failure},
        {kBase + "author: false", string_failure},
        {kBase + "thumb: {a: b}", string_failure},
        {kBase + "tags: a, b", array_failure},
        {kBase + "categories: {a: b}", array_failure},
        {kBase + "referensi: 0", array_failure},
        {kBase + "tags: [a, 1]", string_failure},
        {kBase + "tags: [a, ~]", string_failure},
        {kBase + "tags:\n-\n", string_failure},
        {kBase + "tags: [[a]]", string_failure},
        // A wrong kind wins over a missing key.
        {"draft: maybe", bool_failure},
        {"title: T\ntags: x", array_failure},
        {"- a\n- b", map_failure},
        {"just a text", map_failure},
        {"'quoted'", map_failure},
        {"42", map_failure},
        {"--- [a]\n--- {title: T, date: D, draft: false}", map_failure},
        {"title: T\ndate: D\ndraft: false\nTags: x\nTITLE: 5", "title='T'" + kEmpty},
    };
    // Within this table, a kind failure comes before any missing-field failure, as "draft: maybe"
    // shows.
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(ParseFrontMatter, TheSettingsArchetypeSampleFailsOnAKind) {
    // Every key is left empty, and each list holds one null item, so several keys have the wrong
    // kind at once.
    const std::string sample = "title:\nslug:\ndate:\ndraft:\nauthor:\ncategories:\n  -\ntags:\n  -\nreferensi:\n  -\n";
    const std::string result = outcome(sample);
    // Either message passes, so the test does not fix which empty key is reported first.
    EXPECT_TRUE(result == "fail Type error, expected: string" || result == "fail Type error, expected: boolean") << result;
}

// Required keys are checked in the order title, date, draft, and matching is case-sensitive, so
// "Title" still leaves title missing.
TEST(ParseFrontMatter, MissingFieldsInDeclarationOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"slug: s", "fail Deserialize error: missing field `title`"},
        {"draft: true", "fail Deserialize error: missing field `title`"},
        {"Title: T\ndate: D\ndraft: false", "fail Deserialize error: missing field `title`"},
        {"title: T\ndraft: true", "fail Deserialize error: missing field `date`"},
        {"title: T\ndate: D", "fail Deserialize error: missing field `draft`"},
        {"{}", "fail Deserialize error: missing field `title`"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(ParseFrontMatter, RepeatedKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"weight: 1\nweight: 2", "fail Deserialize error: String(\"weight\"): duplicated key in mapping at byte 18 line 2 "
                                  "column 9"},
        {"title: a\ntitle: b", "fail Deserialize error: String(\"title\"): duplicated key in mapping at byte 16 line 2 "
                                "column 8"},
        {"ä: 1\n\"ä\": 2", "fail Deserialize error: String(\"ä\"): duplicated key in mapping at byte 10 line 2 column 6"},
        {"\"a\\\"b\\\\\\t\": 1\n'a\"b\\\t': 2", "fail Deserialize error: String(\"a\\\"b\\\\\\t\"): duplicated key in mapping "
                                                  "at byte 23 line 2 column 10"},
        {"5: a\n0x5: b", "fail Deserialize error: Integer(5): duplicated key in mapping at byte 10 line 2 column 6"},
        {"1.5: a\n1.50: b", "fail Deserialize error: Real(\"1.50\"): duplicated key in mapping at byte 13 line 2 column 7"},
        {"true: a\nTrue: b", "fail Deserialize error: Boolean(true): duplicated key in mapping at byte 14 line 2 column 7"},
        {"~: a\nnull: b", "fail Deserialize error: Null: duplicated key in mapping at byte 11 line 2 column 7"},
        {"a:\na:", "fail Deserialize error: String(\"a\"): duplicated key in mapping at byte 5 line 2 column 3"},
        {"[a, 1]: x\n[a, 1]: y", "fail Deserialize error: Sequence([String(\"a\"), Integer(1)]): duplicated key in "
                                  "mapping at byte 18 line 2 column 9"},
        // Nested mappings count too; the repeat whose entry ends first is reported.
        {"a: 1\nb: {x: 1, x: 2}\na: 2", "fail Deserialize error: String(\"x\"): duplicated key in mapping at byte 18 "
                                        "line 2 column 14"},
        // A repeat wins over the mapping test and over kinds.
        {"- {a: 1, a: 2}", "fail Deserialize error: String(\"a\"): duplicated key in mapping at byte 12 line 1 column 13"},
        {"title: 5\ntitle: 6", "fail Deserialize error: String(\"title\"): duplicated key in mapping at byte 16 line 2 "
                                "column 8"},
        // Different YAML values are no repeat, even when their texts agree.
        {"1: a\n'1': b\n" + kBase, "title='T'" + kEmpty},
        {".nan: a\n.nan: b\n" + kBase, "title='T'" + kEmpty},
        {"a: {x: 1}\nb: {x: 1}\n" + kBase, "title='T'" + kEmpty},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

// Each message gives the parser's fault text, then the place in "at byte B line L column C" form,
// with B counted from zero and L and C counted from one.
TEST(ParseFrontMatter, MalformedYamlNamesTheFaultAndItsPlace) {
    // In the second case the offset 10 counts the seven characters of "title: " plus three more,
    // although those three take nine bytes, so the byte number is really a character index.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"title: a: b", "fail Deserialize error: mapping values are not allowed in this context at byte 8 line 1 column 9"},
        // Characters, not bytes, before the fault.
        {"title: ä日😀: b", "fail Deserialize error: mapping values are not allowed in this context at byte 10 line 1 "
                           "column 11"},
        {"title: \"Halo\ndate: x", "fail Deserialize error: while scanning a quoted scalar, found unexpected end of "
                                   "stream at byte 20 line 2 column 8"},
        {"judul: é\ntitle: 'unclosed", "fail Deserialize error: while scanning a quoted scalar, found unexpected end of "
                                       "stream at byte 25 line 2 column 17"},
        {"a: 1\n b: 2", "fail Deserialize error: mapping values are not allowed in this context at byte 7 line 2 column 3"},
        {"a:\n  - b\n c: d", "fail Deserialize error: while parsing a block mapping, did not find expected key at byte "
                             "10 line 3 column 2"},
        {"a: [b, c", "fail Deserialize error: while parsing a flow sequence, did not find expected ',' or ']' at byte 8 "
                     "line 2 column 1"},
        {"a: *nope", "fail Deserialize error: found undefined alias at byte 3 line 1 column 4"},
        {"a: b\x01", "fail Deserialize error: control characters are not allowed at byte 4 line 1 column 5"},
        {"ä: 1\r\nö: b\x7f", "fail Deserialize error: control characters are not allowed at byte 10 line 2 column 5"},
        // Later documents must be well-formed too, and a fault wins over everything else.
        {kBase + "---\nx: [\n", "fail Deserialize error: while parsing a flow node, did not find expected node content "
                                "at byte 39 line 6 column 1"},
        {"a: 1\na: 2\n---\n: : :\n- x", "fail Deserialize error: while parsing a block mapping, did not find expected "
                                        "key at byte 14 line 4 column 1"},
        {"%YAML 2.0\n---\na: b", "fail Deserialize error: found incompatible YAML document "
                                 "at byte 0 line 1 column 1"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

// ---- Real content ----

bool is_known_failure(const std::string& text) {
    // Built once; these are the fixed messages whose text does not depend on the input.
    static const std::vector<std::string> fixed = {
        "Type error, expected: hash map", "Type error, expected: string", "Type error, expected: boolean",
        "Type error, expected: array", "Deserialize error: missing field `title`",
        "Deserialize error: missing field `date`", "Deserialize error: missing field `draft`",
    };
    for (const auto& t : fixed) {
        if (text == t) return true;
    }
    // Malformed YAML and repeated keys give varying texts, so any deserialize error that carries a
    // place is accepted.
    return text.starts_with("Deserialize error: ") && text.find(" at byte ") != std::string::npos;
}

// Every Markdown file in the corpus must split and read to a known outcome, and the tally of
// outcomes must match fixed counts exactly.
TEST(ContentCorpus, EveryRealFileReadsToOneOfTheThreeOutcomes) {
    const std::optional<std::string> corpus = test::corpus_root();
    // Without a corpus on this machine the test is skipped rather than failed.
    if (!corpus) GTEST_SKIP() << test::no_corpus_text();
    const std::filesystem::path root = *corpus;
    std::map<std::string, int> outcomes;
    int files = 0;
    // Only direct children of the root that hold a "content" directory are searched, and each of
    // those is walked recursively.
    for (const auto& source : std::filesystem::directory_iterator(root)) {
        const auto content = source.path() / "content";
        if (!std::filesystem::is_directory(content)) continue;
        for (const auto& item : std::filesystem::recursive_directory_iterator(content)) {
            if (!item.is_regular_file()) continue;
            const auto extension = item.path().extension();
            // Extensions are compared exactly, so ".MD" or other case variants are not counted.
            if (extension != ".md" && extension != ".markdown") continue;
            // Binary mode keeps CRLF bytes intact, so splitting sees the file as stored.
            std::ifstream in(item.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            const std::string text = bytes.str();
            // ASSERT stops the whole test at the first file that is not valid UTF-8.
            ASSERT_TRUE(is_valid_utf8(text)) << item.path();
            ++files;
            // Uses the borrowing splitter, since the text is still needed below for the delimiter
            // check.
            const SplitFile split = split_front_matter(text);
            if (!split.front_matter) {
                ++outcomes["no front matter"];
                // Snippets without front matter, and snippets with an empty one.
                EXPECT_TRUE(!text.starts_with("---\n") || text.starts_with("---\n---\n")) << item.path();
                continue;
            }
            auto result = parse_front_matter(*split.front_matter);
            if (!result.ok()) {
                // Together with the next check, only the fixed messages are allowed, since any
                // message with a place is rejected there.
                EXPECT_TRUE(is_known_failure(result.error())) << item.path() << ": " << result.error();
                // Every file of the corpus is well-formed YAML without repeated keys.
                EXPECT_EQ(result.error().find(" at byte "), std::string::npos) << item.path() << ": " << result.error();
                // The error text itself is the tally key, so each kind of failure gets its own
                // count.
                ++outcomes[result.error()];
            } else {
                // A record adds to a "record" count, but the expected map has no such key, so any
                // file that reads fully makes the comparison fail.
                ++outcomes[result->has_value() ? "record" : "nothing"];
            }
        }
    }
    // Printing the tally helps when the counts drift and the comparison below fails.
    for (const auto& [what, count] : outcomes) std::cout << count << "\t" << what << "\n";
    // The expected counts below add up to this total: 2740 + 742 + 548 + 29 + 20 + 1 = 4080.
    EXPECT_EQ(files, 4080);
    // Every outcome keeps its count, so one file that reads differently fails.
    // No real file has all three required keys; the ones with a value of the
    // wrong kind have a number or nothing where text belongs (`slug: 1`, `title: 2019`).
    const std::map<std::string, int> expected = {
        {"Deserialize error: missing field `date`", 2740},
        {"Deserialize error: missing field `draft`", 742},
        {"Deserialize error: missing field `title`", 548},
        {"Type error, expected: string", 29},
        {"no front matter", 20},
        {"nothing", 1},
    };
    // The whole map is compared, so an unexpected outcome key fails the test as well as a changed
    // count.
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(outcomes["no front matter"], 20);
    EXPECT_EQ(outcomes["nothing"], 1);
}

}  // namespace
}  // namespace ruvo
