// The article records as they cross the bridge, written and read.
#include <gtest/gtest.h>

#include "content/record.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

// Appends the record's JSON to an empty string through append_json, so each test compares the
// exact text the writer produces and not a parsed value.
std::string written(const KontenMarkdown& record) {
    std::string out;
    append_json(out, record);
    return out;
}

// Sets only title and date. Every optional field stays absent, and draft keeps its default, which
// the first expected text shows as false.
FrontMatter minimal() {
    FrontMatter fm;
    fm.title = "Halo";
    fm.date = "2024-01-01";
    return fm;
}

// The expected texts show that an absent optional is written as null and not left out. The nine
// keys always come in one fixed order: title, slug, date, draft, author, categories, tags,
// referensi, thumb. konten follows frontMatter.
TEST(RecordWriter, WritesEveryKeyInDeclarationOrder) {
    FrontMatter fm = minimal();
    fm.tags = std::vector<std::string>{"a"};
    EXPECT_EQ(written(KontenMarkdown{fm, "isi\n"}),
              R"({"frontMatter":{"title":"Halo","slug":null,"date":"2024-01-01","draft":false,"author":null,)"
              R"("categories":null,"tags":["a"],"referensi":null,"thumb":null},"konten":"isi\n"})");

    // An empty string or empty list counts as present and is written as "" or [], never null.
    // Repeated tags stay as given. Non-ASCII and "/" pass through, while the quote and the control
    // character U+0001 are escaped.
    FrontMatter full;
    full.title = "T \"q\"";
    full.slug = "";
    full.date = "";
    full.draft = true;
    full.author = "Ä/b";
    full.categories = std::vector<std::string>{};
    full.tags = std::vector<std::string>{"x", "x"};
    full.referensi = std::vector<std::string>{"https://a/b", "\t"};
    full.thumb = "t.png";
    EXPECT_EQ(written(KontenMarkdown{full, "a\r\nb  \u0001"}),
              R"({"frontMatter":{"title":"T \"q\"","slug":"","date":"","draft":true,"author":"Ä/b",)"
              R"("categories":[],"tags":["x","x"],"referensi":["https://a/b","\t"],"thumb":"t.png"},)"
              R"("konten":"a\r\nb  \u0001"})");
}

// reason is the exact error text expected; a null reason means the input must read without error.
struct ReadCase {
    const char* json;
    const char* reason;  // null: reads
};

TEST(FrontMatterReader, FollowsTheKeyOrderAndKinds) {
    // Object form ignores unknown keys such as weight, but matches key names by exact case. Array
    // form needs exactly nine elements, in field order. When several values are wrong, the first
    // key in byte order reports: "draft" sorts before "title", so draft's error wins.
    const ReadCase cases[] = {
        {R"({"title":"A","date":"d","draft":false})", nullptr},
        {R"({"title":"A","date":"d","draft":false,"weight":5,"description":{"x":1}})", nullptr},
        {R"({})", "missing field `title`"},
        {R"({"Title":"A","date":"d","draft":false})", "missing field `title`"},
        {R"({"title":"A","draft":false})", "missing field `date`"},
        {R"({"title":"A","date":"d"})", "missing field `draft`"},
        {R"({"title":"A","date":"d","draft":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"title":"A","date":"d","draft":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"title":"A","date":"d","draft":false,"tags":"a, b"})",
         "invalid type: string \"a, b\", expected a sequence"},
        {R"({"title":"A","date":"d","draft":false,"tags":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"title":"A","date":"d","draft":false,"referensi":{}})", "invalid type: map, expected a sequence"},
        {R"({"title":"A","date":"d","draft":false,"slug":5})", "invalid type: integer `5`, expected a string"},
        {R"({"title":null,"date":"d","draft":false})", "invalid type: null, expected a string"},
        // The first failure in byte order of the keys wins: draft before title.
        {R"({"title":5,"date":"d","draft":"no"})", "invalid type: string \"no\", expected a boolean"},
        {R"({"date":"d","draft":"no"})", "invalid type: string \"no\", expected a boolean"},
        {R"({"title":5,"author":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"thumb":1.5,"title":"A"})", "invalid type: floating point `1.5`, expected a string"},
        {R"({"categories":[null],"author":[]})", "invalid type: sequence, expected a string"},
        {"null", "invalid type: null, expected struct FrontMatter"},
        {"\"x\"", "invalid type: string \"x\", expected struct FrontMatter"},
        {R"(["A",null,"d",false,null,null,null,null,null])", nullptr},
        {R"(["A","s","d",true,"au",["c"],[],["r"],"t"])", nullptr},
        {R"(["A",null,"d",false,null,null,null,null])", "invalid length 8, expected struct FrontMatter with 9 elements"},
        {R"([])", "invalid length 0, expected struct FrontMatter with 9 elements"},
        {R"(["A",null,5])", "invalid type: integer `5`, expected a string"},
        {R"(["A",null,"d",false,null,null,null,null,null,1])", "invalid length 10, expected fewer elements in array"},
        {R"(["A",null,"d",false,null,null,null,null,5,1])", "invalid type: integer `5`, expected a string"},
    };
    // Each text is parsed into a Json value first, so read_front_matter is tested on values only,
    // never on raw text.
    for (const ReadCase& c : cases) {
        const auto read = read_front_matter(Json::parse(c.json));
        if (c.reason == nullptr) {
            EXPECT_TRUE(read.ok()) << c.json << ": " << read.error();
        } else {
            // ASSERT ends the test at the first wrongly accepted case, so read.error() is never
            // asked of a result that holds a value.
            ASSERT_FALSE(read.ok()) << c.json;
            EXPECT_EQ(read.error(), c.reason) << c.json;
        }
    }
}

// A key that holds null and a key that is missing both give no value. An empty string or empty
// list stays a present value. referensi keeps both order and duplicates, as "b","a","b" shows.
TEST(FrontMatterReader, AbsentIsNotEmpty) {
    auto read = read_front_matter(Json::parse(R"({"title":"","date":"d","draft":true,"slug":"","tags":[],)"
                                              R"("categories":null,"author":null,"referensi":["b","a","b"]})"));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->title, "");
    EXPECT_TRUE(read->draft);
    EXPECT_EQ(read->slug, std::optional<std::string>(""));
    EXPECT_EQ(read->tags, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_FALSE(read->categories.has_value());
    EXPECT_FALSE(read->author.has_value());
    EXPECT_FALSE(read->thumb.has_value());
    EXPECT_EQ(read->referensi, (std::vector<std::string>{"b", "a", "b"}));

    // The array form fills the same struct by position: slug is the second element, the sixth to
    // eighth are categories, tags and referensi, and thumb is the ninth.
    auto array = read_front_matter(Json::parse(R"(["A","s","d",true,"au",["c"],[],["r"],"t"])"));
    ASSERT_TRUE(array.ok());
    FrontMatter expected;
    expected.title = "A";
    expected.slug = "s";
    expected.date = "d";
    expected.draft = true;
    expected.author = "au";
    expected.categories = std::vector<std::string>{"c"};
    expected.tags = std::vector<std::string>{};
    expected.referensi = std::vector<std::string>{"r"};
    expected.thumb = "t";
    EXPECT_EQ(*array, expected);
}

// The object form needs frontMatter and konten with exact case and ignores extra keys. The array
// form needs exactly two elements. Errors inside frontMatter are reported before a wrong konten:
// {"frontMatter":{},"konten":5} fails on the missing title.
TEST(KontenMarkdownReader, ReadsObjectAndArrayForms) {
    const char* fm = R"({"title":"A","date":"d","draft":false})";
    const std::string s(fm);
    const std::pair<std::string, const char*> cases[] = {
        {R"({"frontMatter":)" + s + R"(,"konten":"x","extra":1})", nullptr},
        {"[" + s + R"(,"x"])", nullptr},
        {R"({"konten":"x"})", "missing field `frontMatter`"},
        {R"({"frontMatter":)" + s + "}", "missing field `konten`"},
        {R"({"frontMatter":{},"konten":5})", "missing field `title`"},
        {R"({"frontMatter":)" + s + R"(,"konten":5})", "invalid type: integer `5`, expected a string"},
        {R"({"frontMatter":5})", "invalid type: integer `5`, expected struct FrontMatter"},
        {R"({"frontmatter":)" + s + R"(,"konten":"x"})", "missing field `frontMatter`"},
        {"null", "invalid type: null, expected struct KontenMarkdown"},
        {"5", "invalid type: integer `5`, expected struct KontenMarkdown"},
        {"[]", "invalid length 0, expected struct KontenMarkdown with 2 elements"},
        {"[" + s + "]", "invalid length 1, expected struct KontenMarkdown with 2 elements"},
        {"[{}]", "missing field `title`"},
        {"[" + s + R"(,"x",3])", "invalid length 3, expected fewer elements in array"},
        {"[" + s + R"(,3,3])", "invalid type: integer `3`, expected a string"},
    };
    // Every case runs twice on a fresh parse, once through read_konten_markdown and once through
    // take_konten_markdown. Both must give the same result or the same error.
    for (const auto& [json, reason] : cases) {
        // Taking the body out of a value the caller gives up reads the same.
        for (const auto& read : {read_konten_markdown(Json::parse(json)), take_konten_markdown(Json::parse(json))}) {
            if (reason == nullptr) {
                ASSERT_TRUE(read.ok()) << json << ": " << read.error();
                EXPECT_EQ(read->konten, "x");
                EXPECT_EQ(read->frontMatter.title, "A");
            } else {
                ASSERT_FALSE(read.ok()) << json;
                EXPECT_EQ(read.error(), reason) << json;
            }
        }
    }
}

// Only the last value of a repeated key is checked. "konten":5 and "draft":"x" would each fail if
// read, yet the record is accepted with the later values.
TEST(KontenMarkdownReader, ARepeatedKeyCountsWithItsLastValue) {
    const auto read = read_konten_markdown(Json::parse(
        R"({"konten":5,"frontMatter":{"title":"A","title":"B","date":"d","draft":"x","draft":true},"konten":"k"})"));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->frontMatter.title, "B");
    EXPECT_TRUE(read->frontMatter.draft);
    EXPECT_EQ(read->konten, "k");
}

// Writing and then reading must give an equal record. This covers an empty thumb staying present
// and not becoming absent, and konten keeping its blank line and trailing spaces.
TEST(KontenMarkdownReader, WhatIsWrittenReadsBack) {
    FrontMatter fm = minimal();
    fm.slug = "s";
    fm.categories = std::vector<std::string>{"c1", "c2"};
    fm.thumb = "";
    const KontenMarkdown record{fm, "line\n\n  trailing  "};
    const auto read = read_konten_markdown(Json::parse(written(record)));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, record);
}

}  // namespace
}  // namespace ruvo
