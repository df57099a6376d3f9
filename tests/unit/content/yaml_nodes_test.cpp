// The YAML node model: plain scalars typed by the first rule that applies, tags
// and quoting, aliases, styles, marks and documents, and its bounds.
#include "content/yaml_nodes.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "content/content_file.hpp"
#include "support.hpp"

namespace ruvo {
namespace {

// ---- Typing of plain scalars ----

std::string typed(const yaml::Scalar& value) {
    // Maps the Scalar alternatives by index: 0 null, 1 bool, 2 int64, 3 Float, and the string for
    // any other index. The switch therefore depends on the variant's order of alternatives.
    switch (value.index()) {
        case 0: return "null";
        case 1: return std::get<bool>(value) ? "bool true" : "bool false";
        case 2: return "int " + std::to_string(std::get<std::int64_t>(value));
        // NaN and the infinities get fixed names. Other floats go through a stream at its default
        // six significant digits, which is why 9223372036854775808 is expected as "float
        // 9.22337e+18".
        case 3: {
            const double d = std::get<yaml::Float>(value).value;
            if (std::isnan(d)) return "float nan";
            if (std::isinf(d)) return d > 0 ? "float inf" : "float -inf";
            std::ostringstream out;
            out << "float " << d;
            return out.str();
        }
        default: return "text " + std::get<std::string>(value);
    }
}

// The sign may follow a 0x or 0o prefix. A hex value beyond int64 stays text, while a decimal one
// becomes a float. null matches only in lowercase, and bool only as all-lower, capitalised or
// all-upper. yes, on, dates and 1_000 stay text.
TEST(ResolvePlain, TypesByTheFirstRuleThatApplies) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0x1F", "int 31"},
        {"0x1f", "int 31"},
        {"0x-1", "int -1"},
        {"0x+10", "int 16"},
        {"0x7FFFFFFFFFFFFFFF", "int 9223372036854775807"},
        {"0x-8000000000000000", "int -9223372036854775808"},
        {"0x8000000000000000", "text 0x8000000000000000"},
        {"0x", "text 0x"},
        {"0xG", "text 0xG"},
        {"0o17", "int 15"},
        {"0o-17", "int -15"},
        {"0o8", "text 0o8"},
        {"+1", "int 1"},
        {"+-5", "int -5"},
        {"+", "text +"},
        {"+1.5", "float 1.5"},
        {"", "null"},
        {"~", "null"},
        {"null", "null"},
        {"Null", "text Null"},
        {"NULL", "text NULL"},
        {"true", "bool true"},
        {"True", "bool true"},
        {"TRUE", "bool true"},
        {"false", "bool false"},
        {"False", "bool false"},
        {"FALSE", "bool false"},
        {"tRUE", "text tRUE"},
        {"yes", "text yes"},
        {"no", "text no"},
        {"on", "text on"},
        {"off", "text off"},
        {"2024", "int 2024"},
        {"-0", "int 0"},
        {"0123", "int 123"},
        {"-9223372036854775808", "int -9223372036854775808"},
        {"9223372036854775807", "int 9223372036854775807"},
        {"9223372036854775808", "float 9.22337e+18"},
        {"1_000", "text 1_000"},
        {".inf", "float inf"},
        {".Inf", "float inf"},
        {"+.INF", "float inf"},
        {"-.inf", "float -inf"},
        {"-.Inf", "float -inf"},
        {".nan", "float nan"},
        {".NaN", "float nan"},
        {".NAN", "float nan"},
        {"-.nan", "text -.nan"},
        {".Nan", "text .Nan"},
        {"inf", "text inf"},
        {"NaN", "text NaN"},
        {"1.0", "float 1"},
        {"1.", "float 1"},
        {".5", "float 0.5"},
        {"-.5e-1", "float -0.05"},
        {"1e5", "float 100000"},
        {"1E+5", "float 100000"},
        {"1e400", "float inf"},
        {"-1e400", "float -inf"},
        {"1e-400", "float 0"},
        {".", "text ."},
        {"1e", "text 1e"},
        {"e5", "text e5"},
        {"1.2.3", "text 1.2.3"},
        {"2024-01-01", "text 2024-01-01"},
        {"2015-11-12T00:00:00Z", "text 2015-11-12T00:00:00Z"},
        {"2024-01-01 10:00:00 +07:00", "text 2024-01-01 10:00:00 +07:00"},
        {"Halo", "text Halo"},
    };
    // resolve_plain gets the bare text with no YAML reading around it, so quoting and tags play no
    // part in these cases.
    for (const auto& [text, expected] : cases) EXPECT_EQ(typed(yaml::resolve_plain(text)), expected) << text;
}

// A user locale whose decimal point is a comma, built without privileges: only
// its number rules, taken from the system's German locale source, into a
// temporary LOCPATH (localedef warns about the categories left out).
TEST(ResolvePlain, IgnoresTheUserLocaleForDecimalPoints) {
    test::TempDir locales;
    test::write_file(locales / "zahlen", "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n");
    // -c makes localedef write the locale despite warnings. The charset is ASCII, because only the
    // number rules are needed.
    const std::string build = "localedef --no-archive -c -i '" + (locales / "zahlen") + "' -f ANSI_X3.4-1968 '" +
                              (locales / "de_DE") + "' >/dev/null 2>&1";
    const int built = std::system(build.c_str());
    // Exit status 1 is accepted alongside 0, since localedef reports the warnings about the
    // categories left out that way.
    ASSERT_TRUE(WIFEXITED(built) && WEXITSTATUS(built) <= 1) << build;
    test::ScopedEnv locpath("LOCPATH", locales.path().c_str());
    // The name is copied into a std::string, because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE"), nullptr) << build;
    // Confirms that the comma really is in effect, so the two checks below would catch parsing
    // that follows the user locale.
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    EXPECT_EQ(typed(yaml::resolve_plain("1.5")), "float 1.5");
    EXPECT_EQ(typed(yaml::resolve_plain("-.25e1")), "float -2.5");
    // Restores the earlier number locale so that later tests do not run under the comma.
    setlocale(LC_NUMERIC, saved.c_str());
}

// The typed value of the one value of "v: ...".
std::string value_of(const std::string& yaml_text) {
    // A syntax error is reported by its description. Otherwise the first entry of the first
    // document's root is taken, and collections are named only by their kind.
    auto read = yaml::read_stream(yaml_text);
    if (auto* error = std::get_if<yaml::SyntaxError>(&read)) return "error " + error->description;
    const auto& stream = std::get<yaml::Stream>(read);
    const yaml::Node& node = *stream.documents.at(0).root->entries.at(0).value;
    if (node.kind != yaml::Kind::Scalar) return node.kind == yaml::Kind::Sequence ? "sequence" : "mapping";
    return typed(yaml::scalar_value(node));
}

// Quoted and block scalars stay text, even when a tag is given. A core tag forces its type, and a
// value that does not fit it gives null (!!bool yes, !!int 0x10). Unknown tags and a lone ! give
// text. The verbatim and %TAG forms resolve to the same core tags. A tag on a collection leaves it
// a collection.
TEST(ScalarValue, QuotingAndTagsDecideTheType) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v: '2024'", "text 2024"},
        {"v: \"true\"", "text true"},
        {"v: ''", "text "},
        {"v: |\n  12\n", "text 12\n"},
        {"v: >-\n  null\n", "text null"},
        {"v: !!bool true", "bool true"},
        {"v: !!bool FALSE", "bool false"},
        {"v: !!bool yes", "null"},
        {"v: !!int 42", "int 42"},
        {"v: !!int -42", "int -42"},
        {"v: !!int 0x10", "null"},
        {"v: !!int abc", "null"},
        {"v: !!float 1", "float 1"},
        {"v: !!float .inf", "float inf"},
        {"v: !!float x", "null"},
        {"v: !!null ~", "null"},
        {"v: !!null null", "null"},
        {"v: !!null abc", "null"},
        {"v: !!str 2024", "text 2024"},
        {"v: !!str", "text "},
        {"v: !custom 5", "text 5"},
        {"v: ! 5", "text 5"},
        {"v: !<tag:yaml.org,2002:int> 7", "int 7"},
        {"%TAG !e! tag:yaml.org,2002:\n---\nv: !e!bool true", "bool true"},
        {"v: !!int '5'", "text 5"},
        {"v: !!bool \"true\"", "text true"},
        {"v:", "null"},
        {"v: [a]", "sequence"},
        {"v: !!str [a]", "sequence"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(value_of(text), expected) << text;
}

TEST(YamlNodes, AnAliasIsTheAnchoredNodeWithItsOwnPlace) {
    auto read = yaml::read_stream("a: &x [1, 2]\nb: *x\nc: &y v\nd: *y\n");
    ASSERT_TRUE(std::holds_alternative<yaml::Stream>(read));
    const auto& document = std::get<yaml::Stream>(read).documents.at(0);
    const auto& entries = document.root->entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].value, entries[1].value);
    EXPECT_EQ(entries[1].value->items.size(), 2u);
    EXPECT_EQ(entries[0].value->anchor, "x");
    EXPECT_EQ(entries[1].value_start.line, 1u);
    EXPECT_EQ(entries[1].value_start.column, 3u);
    ASSERT_EQ(document.aliases.size(), 2u);
    EXPECT_EQ(document.aliases[0].name, "x");
    EXPECT_EQ(document.aliases[1].target, entries[2].value);
    EXPECT_EQ(entries[3].key_start.line, 3u);
}

TEST(YamlNodes, KeepsStylesMarksAndDocuments) {
    auto read = yaml::read_stream("# c\nk: 'q'\nl: |\n  x\nm: {a: b}\n---\nsecond\n...\n");
    ASSERT_TRUE(std::holds_alternative<yaml::Stream>(read));
    const auto& stream = std::get<yaml::Stream>(read);
    ASSERT_EQ(stream.documents.size(), 2u);
    const auto& first = stream.documents[0];
    EXPECT_FALSE(first.explicit_start);
    EXPECT_TRUE(stream.documents[1].explicit_start);
    EXPECT_TRUE(stream.documents[1].explicit_end);
    const auto& e = first.root->entries;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].key->value, "k");
    EXPECT_EQ(e[0].key_start.line, 1u);
    EXPECT_EQ(e[0].value->style, yaml::ScalarStyle::SingleQuoted);
    EXPECT_EQ(e[1].value->style, yaml::ScalarStyle::Literal);
    EXPECT_EQ(e[1].value->value, "x\n");
    EXPECT_EQ(e[2].value->kind, yaml::Kind::Mapping);
    EXPECT_TRUE(e[2].value->flow);
    EXPECT_EQ(e[2].key_start.line, 4u);
    EXPECT_EQ(stream.documents[1].root->value, "second");
}

TEST(YamlNodes, ManyAliasesStayCheapUpToTheirBudget) {
    // Levels of nine aliases each: five stand for 59,049 leaves if copied out,
    // nine for 387 million, beyond the budget.
    const auto nested = [](int levels) { return test::nested_aliases(levels) + "title: t\ndate: d\ndraft: false\n"; };
    // Five levels of nine aliases stay under the expansion budget and still yield the title.
    auto result = parse_front_matter(nested(5));
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->title, "t");
    // The error names the byte, line and column where the budget ran out.
    result = parse_front_matter(nested(9));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Deserialize error: alias expansion limit exceeded at byte 345 line 8 column 10");
}

TEST(YamlNodes, DeepNestingNeitherCrashesNorOverflows) {
    // 200,000 brackets stop at a depth limit and do not recurse that far. "x: " takes bytes 0 to
    // 2, so byte 1002 is the thousandth bracket, and column 1003 is that byte counted from one.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto result = parse_front_matter("x: " + deep);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Deserialize error: recursion limit exceeded at byte 1002 line 1 column 1003");
    // Deep but allowed keys still compare as values.
    const std::string key = std::string(900, '[') + "a" + std::string(900, ']');
    result = parse_front_matter("? " + key + "\n: 1\n? " + key + "\n: 2\n");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().ends_with(": duplicated key in mapping at byte 3614 line 4 column 3")) << result.error();
}

}  // namespace
}  // namespace ruvo
