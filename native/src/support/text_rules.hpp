#pragma once
#include <string>
#include <string_view>

namespace ruvo {

bool is_white_space(char32_t code_point);  // the Unicode White_Space property
// Trims characters of that property; bytes that are no valid UTF-8 are never
// white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string to_slug(std::string_view text);           // every U+0020 becomes "-"
std::string to_lower_unicode(std::string_view text);  // full default mapping, no locale
int hex_digit(char c);  // the value of 0-9, a-f, A-F; -1 for any other character
// The value of a digit of `base` (2 to 16: 0-9, then a-f or A-F); -1 for any
// other character.
int digit_value(char c, int base);
// The double strtod reads from `text` in the C locale, so that a user's locale
// with a decimal comma never changes what a number in a file means.
double c_locale_strtod(const std::string& text);

}  // namespace ruvo
