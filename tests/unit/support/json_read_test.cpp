// Reading JSON: the same values as the library reader, long strings apart.
#include "support/json_read.hpp"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "support/os_error.hpp"

namespace ruvo {
namespace {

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

}  // namespace
}  // namespace ruvo
