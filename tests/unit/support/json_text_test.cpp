// The exact texts of answers: JSON strings, floats and the descriptions of values.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "support/json_text.hpp"
#include "support/os_error.hpp"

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

// Written to a descriptor, the text arrives whole and in order, long runs and
// short pieces alike; a write that fails is told at the end.
TEST(JsonOut, PassesTheTextOnToADescriptor) {
    std::string text(200000, 'x');
    text[5] = '\n';
    text[100000] = '"';
    text += std::string(70000, '\x01');
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string block;
    JsonOut out(::fileno(file), block);
    out += '[';
    append_json_string(out, text);
    out += ',';
    append_json_string(out, "short");
    out += ']';
    EXPECT_TRUE(out.finish().ok());
    std::string written(1 << 20, '\0');
    ::lseek(::fileno(file), 0, SEEK_SET);
    written.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(::fileno(file), written.data(), written.size()))));
    std::fclose(file);
    EXPECT_EQ(written, "[" + json_string(text) + ",\"short\"]");

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    std::string full_block;
    JsonOut failing(full, full_block);
    append_json_string(failing, text);
    const Status failed = failing.finish();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), os_error_text(ENOSPC));
    ::close(full);
}

// Long string values are read apart from the rest of the text; the value, and
// any refusal, are the library's own.
TEST(ParseJson, ReadsAsTheLibraryDoes) {
    std::string long_text;
    while (long_text.size() < 70000) long_text += "Ruvo é 日本 😀 /'* ";
    const std::string konten = "{\"konten\":\"" + long_text;
    const std::string cases[] = {
        R"({"a":1,"b":[true,null,"x",-0,0.5]})",
        konten + "\"}",
        "{\"data\":{\"frontMatter\":{\"title\":\"t\"},\"konten\":\"" + long_text +
            R"(\n\"\\\/\b\f\r\t\u00e9\u00E9\ud83d\ude00\u0000 é"}, "x" : ""})",
        // Several long values among short ones, and a long key, which stays the library's.
        "[\"" + long_text + "\", \"\", \"" + long_text + "b\", {\"" + long_text + "\" : \"" + long_text + "\"}]",
        " \"" + long_text + "\" ",
        konten + "\x01\"}",
        konten + "\\ud800\"}",
        konten + "\\udc00\"}",
        konten + "\\ud800\\u0041\"}",
        konten + "\\x\"}",
        konten + "\\u12\"}",
        konten + "\xC3\x28\"}",
        konten + "\xED\xA0\x80\"}",
        konten + "\"",
        konten,
        konten + "\"} x",
        "{\"konten\" \"" + long_text + "\"}",
        "[1e999, \"" + long_text + "\"]",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::optional<Json> expected;
        std::string refusal;
        try {
            expected = Json::parse(cases[i]);
        } catch (const Json::exception& error) {
            refusal = error.what();
        }
        try {
            const Json parsed = parse_json(cases[i]);
            ASSERT_TRUE(expected.has_value()) << i;
            EXPECT_EQ(parsed, *expected) << i;
        } catch (const Json::exception& error) {
            EXPECT_EQ(error.what(), refusal) << i;
        }
    }
}

// The decoder of long string values reads the escapes the library reads, in
// upper case, lower case or both, and refuses what the library refuses.
TEST(ParseJson, LongStringEscapesOfEitherCase) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(\u00C9)", "\u00C9"},
        {R"(\u00c9)", "\u00C9"},
        {R"(a\u00E9b\u00e9)", "a\u00E9b\u00E9"},
        {R"(\u004A\u004a\u0041\u0046\u0066)", "JJAFf"},
        {R"(\uABCD\uabcd\uAbCd)", "\uABCD\uABCD\uABCD"},
        {R"(\uFFFD\uFfFd)", "\uFFFD\uFFFD"},
        {R"(\uD83D\uDE00)", "\U0001F600"},
        {R"(\ud83d\ude00)", "\U0001F600"},
        {R"(\uD83d\uDe00)", "\U0001F600"},
        {R"(\uDBFF\uDFFF)", "\U0010FFFF"},
        {R"(\uDC00)", std::nullopt},
        {R"(\uD800\u0041)", std::nullopt},
        {R"(\uDBFF\uDBFF)", std::nullopt},
        {R"(\u00G0)", std::nullopt},
        {R"(\u00C)", std::nullopt},
    };
    for (const auto& [raw, decoded] : cases) {
        EXPECT_EQ(decode_json_string_literal(raw), decoded) << raw;
        std::optional<std::string> library;
        try {
            library = Json::parse("\"" + raw + "\"").get<std::string>();
        } catch (const Json::exception&) {
        }
        EXPECT_EQ(library, decoded) << raw;
    }
    // And so in a value long enough to be decoded apart.
    const std::string long_text(70000, 'x');
    EXPECT_EQ(parse_json("[\"" + long_text + R"(\u00C9\uD83D\uDE00")" + "]"),
              Json::array({long_text + "\u00C9\U0001F600"}));
}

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
    EXPECT_EQ(invalid_type(Json(nullptr), "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(invalid_type(std::string("map"), "x"), "invalid type: map, expected x");
}

}  // namespace
}  // namespace ruvo
