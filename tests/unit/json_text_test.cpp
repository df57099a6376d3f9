// The exact texts of answers: JSON strings, floats and the descriptions of values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/json_text.hpp"

namespace ruvo {
namespace {

TEST(JsonString, EscapesOnlyWhatJsonNeeds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"/ ~ \x7f", "\"/ ~ \x7f\""},
        {"é 日本 😀 \u2028", "\"é 日本 😀 \u2028\""},
        {"'", R"("'")"},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(json_string(text), json);
        std::string appended = "x";
        append_json_string(appended, text);
        EXPECT_EQ(appended, "x" + json);
        // What is written reads back as the same text.
        EXPECT_EQ(Json::parse(json).get<std::string>(), text);
    }
}

// A whole number gets ".0" up to 1e15. From 1e16 on, the exponent form is used, with no "+" and no
// padding. Each text must read back through strtod as the same double.
TEST(ShortestFloat, AlwaysWithAPointOrAnExponent) {
    const std::pair<double, const char*> cases[] = {
        {100.0, "100.0"},   {0.5, "0.5"},       {1e20, "1e20"},     {-0.0, "-0.0"},
        {0.0, "0.0"},       {1.5e-7, "1.5e-7"}, {0.0001, "0.0001"}, {1e16, "1e16"},
        {1e15, "1000000000000000.0"},           {0.1, "0.1"},       {-2.5e300, "-2.5e300"},
        {18446744073709551616.0, "1.8446744073709552e19"},          {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(shortest_float(value), text);
        EXPECT_EQ(std::strtod(shortest_float(value).c_str(), nullptr), value);
    }
}

TEST(DescribeJson, NamesEachKindOfValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"-0", "floating point `-0.0`"},
        {"2.0", "floating point `2.0`"},
        {R"("a'b")", R"(string "a'b")"},
        {R"("\u0000\t\"")", R"(string "\0\t\"")"},
        {R"("\u0301x")", R"(string "\u{301}x")"},
        {R"("\ue000")", R"(string "\u{e000}")"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [json, text] : cases) EXPECT_EQ(describe_json(Json::parse(json)), text) << json;
    // invalid_type accepts either a Json value or a description that is already written.
    EXPECT_EQ(invalid_type(Json(nullptr), "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(invalid_type(std::string("map"), "x"), "invalid type: map, expected x");
}

}  // namespace
}  // namespace ruvo
