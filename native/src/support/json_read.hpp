#pragma once
// Reading JSON: the fast path for long string values, the escapes and the
// UTF-16 surrogates that every reader of JSON text of ours shares.
#include <optional>
#include <string>
#include <string_view>

#include "support/json_text.hpp"

namespace ruvo {

// The character that the escape of one letter after a backslash stands for:
// " \ / b f n r t. None for any other letter ("\u" is read on its own).
std::optional<char> json_short_escape(char letter);

// The UTF-16 code units of "\uXXXX" escapes: a character beyond U+FFFF is a
// leading surrogate escaped right before a trailing one.
constexpr bool is_leading_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_trailing_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr char32_t surrogate_pair_code_point(long leading, long trailing) {
    return static_cast<char32_t>(0x10000 + ((leading - 0xD800) << 10) + (trailing - 0xDC00));
}

// The inside of a string literal (what lies between its quotes) decoded by the
// rules of the library's reader; none where that reader refuses it (a raw
// control character, an unknown escape, a lone surrogate, bytes that are not
// UTF-8).
std::optional<std::string> decode_json_string_literal(std::string_view raw);

// Json::parse of a whole text: the same value, or the same exception. String
// values of many kilobytes (an article's body among its arguments) are decoded
// apart and moved into the value, as the library's reader would copy each of
// their bytes several times.
Json parse_json(std::string_view text);

}  // namespace ruvo
