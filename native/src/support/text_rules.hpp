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

}  // namespace ruvo
