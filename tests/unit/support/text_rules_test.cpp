/*
 * Checks the text helpers against fixed cases. Slugs turn only the ASCII space into a hyphen, and
 * lowercasing is full Unicode lowercasing that ignores the process's default locale. White space
 * is exactly the Unicode White_Space property, trimming is judged by it, and digit values are
 * checked per base along with number parsing with a dot. Each test builds a table of inputs and
 * expected outputs and runs every row. Spaces are encoded through append_utf8, so trimming is
 * checked on each space's UTF-8 form.
 */
#include "support/text_rules.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/utf8.hpp"

namespace ruvo {
namespace {

// Wraps append_utf8 so that a single code point becomes a string, used to build the encoded space
// for each trim case.
std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

TEST(TextRules, SlugReplacesEverySpaceAndNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Halo Dunia", "Halo-Dunia"},
        {"Blog  Saya", "Blog--Saya"},
        {" a ", "-a-"},
        {"tab\there", "tab\there"},
        {"line\nfeed", "line\nfeed"},
        {"no\xC2\xA0" "break", "no\xC2\xA0" "break"},
        {"ideo\xE3\x80\x80" "space", "ideo\xE3\x80\x80" "space"},
        {"a-b c", "a-b-c"},
        {"é ü", "é-ü"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_slug(input), expected) << input;
        // Only the one-byte space changes, and it becomes one byte, so the length in bytes never
        // changes; no-break and ideographic spaces stay as they are.
        EXPECT_EQ(to_slug(input).size(), input.size());
    }
}

TEST(TextRules, LowerCasingIsFullAndLocaleIndependent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Halo Dunia", "halo dunia"},
        {"ÇALIŞMA", "çalişma"},
        {"ΟΔΟΣ", "οδος"},           // final sigma at the end of the word
        {"ΣΟΦΟΣ ΟΔΟΣ", "σοφος οδος"},  // small sigma inside, final at each word end
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // U+0130 gives i and U+0307
        {"IIı", "iiı"},                           // dotless I untouched, no Turkish rule for I
        {"ÄÖÜ ẞ", "äöü ß"},
        {"ǅ", "ǆ"},
        {"ПРИВЕТ", "привет"},
        {"posts/Blog 2024", "posts/blog 2024"},
        {"already lower", "already lower"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(to_lower_unicode(input), expected) << input;
}

TEST(TextRules, LowerCasingIgnoresTheDefaultLocale) {
    // The default locale is saved so it can be put back at the end, because the change is
    // process-wide and would reach later tests.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Turkish and Lithuanian rules would give a dotless i or keep the dot.
    EXPECT_EQ(to_lower_unicode("TITLE I\xC4\xB0"), "title ii\xCC\x87");
    icu::Locale::setDefault(icu::Locale("lt"), status);
    EXPECT_EQ(to_lower_unicode("\xC3\x8C"), "\xC3\xAC");
    icu::Locale::setDefault(saved, status);
}

TEST(TextRules, WhiteSpaceIsExactlyTheUnicodeProperty) {
    const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,
                                          0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                          0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                                          0x3000};
    for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // These lie near spaces but lack the property: controls next to the spacing ones, zero width
    // space, the byte order mark, U+180E and the word joiner, plus a letter and zero.
    for (char32_t c : {char32_t(0x08), char32_t(0x0E), char32_t(0x1F), char32_t(0x200B), char32_t(0xFEFF),
                       char32_t(0x180E), char32_t(0x2060), char32_t('a'), char32_t(0)}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : spaces) {
        const std::string s = utf8(c);
        // Leading and trailing runs of the space go, even a run of two, while the one between x
        // and y stays.
        EXPECT_EQ(trim_white_space(s + "x" + s + "y" + s + s), "x" + s + "y") << std::hex << unsigned(c);
        EXPECT_EQ(trim_white_space_end(s + "x" + s), s + "x") << std::hex << unsigned(c);
        EXPECT_EQ(trim_white_space(s), "");
    }
}

TEST(TextRules, TrimmingKeepsWhatIsNotWhiteSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   ", ""},
        {"  Blog Saya  ", "Blog Saya"},
        {"\tBlog\tSaya\t", "Blog\tSaya"},
        {"\xEF\xBB\xBFtheme", "\xEF\xBB\xBFtheme"},    // the byte order mark stays
        {"\xE2\x80\x8Bzero\xE2\x80\x8B", "\xE2\x80\x8Bzero\xE2\x80\x8B"},  // zero width space is no space
        {" \xFF ", "\xFF"},                          // an invalid byte stays and stops trimming
        {" \xE0\x80\xA0", "\xE0\x80\xA0"},           // an overlong space is no space
        {" \xE3\x80", "\xE3\x80"},                   // a cut sequence stays
        {"a\xE2\x80\x80", "a"},                      // a last en quad goes
        {"a\xE2\x80\x80\x80", "a\xE2\x80\x80\x80"},  // a continuation byte after it stays
        {"\x80 a \x80", "\x80 a \x80"},              // lone continuation bytes stay
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trim_white_space(input), expected) << input;
}

TEST(TextRules, DigitsOfEachBaseAndNumbersInTheCLocale) {
    // Each row is a character, a base and a value, where -1 means the character is no digit of
    // that base, as with 2 in base 2 or g in base 16.
    const std::vector<std::tuple<char, int, int>> digits = {
        {'0', 2, 0},   {'1', 2, 1},   {'2', 2, -1},  {'7', 8, 7},   {'8', 8, -1},  {'9', 10, 9},
        {'a', 10, -1}, {'a', 16, 10}, {'F', 16, 15}, {'f', 16, 15}, {'g', 16, -1}, {' ', 16, -1},
        {'-', 10, -1}, {'\0', 16, -1},
    };
    for (const auto& [c, base, value] : digits) {
        EXPECT_EQ(digit_value(c, base), value) << c << " in base " << base;
        // For base 16 the same row also checks hex_digit, which must agree with digit_value.
        if (base == 16) {
            EXPECT_EQ(hex_digit(c), value) << c;
        }
    }
    const std::vector<std::pair<std::string, double>> numbers = {
        {"1.5", 1.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"6.02E23", 6.02e23}, {"0.1", 0.1},
    };
    // Equality is exact, so each result must match the compiler's own reading of the literal to
    // the last bit, as for 0.1.
    for (const auto& [text, value] : numbers) EXPECT_EQ(c_locale_strtod(text), value) << text;
}

}  // namespace
}  // namespace ruvo
