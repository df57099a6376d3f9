// Describing values for error texts: floats, debug forms, kinds of value.
#include "support/json_describe.hpp"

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

// Each case fixes the exact text and then reads it back with strtod, so the form must also name
// the same double; 1e15 is written out in full with ".0", 1e16 turns to an exponent, and 2^64
// keeps seventeen significant digits.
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
    // Each value is built by Json::parse, so a case also covers how the library classes it: -0
    // counts as floating point, and both 64-bit integer extremes stay integers.
    for (const auto& [json, text] : cases) EXPECT_EQ(describe_json(Json::parse(json)), text) << json;
    // invalid_type takes either a Json value, described as above, or a text already describing it,
    // which is used as it stands.
    EXPECT_EQ(invalid_type(Json(nullptr), "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(invalid_type(std::string("map"), "x"), "invalid type: map, expected x");
}

}  // namespace
}  // namespace ruvo
