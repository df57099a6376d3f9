#pragma once
// The exact texts the bridge writes: JSON strings of answers, and the descriptions
// of received values used in argument rejections.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

using Json = nlohmann::json;

// Where JSON text goes: kept whole in a string, or gathered in a block that is
// written to a descriptor whenever it fills, so that a long answer is never
// held whole. Long pieces go out from where they lie.
class JsonOut {
public:
    explicit JsonOut(std::string& text) : text_(&text) {}
    JsonOut(int fd, std::string& block) : text_(&block), fd_(fd) {}
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void append(const char* data, size_t size);
    JsonOut& operator+=(std::string_view piece) {
        append(piece.data(), piece.size());
        return *this;
    }
    JsonOut& operator+=(char c) { return *this += std::string_view(&c, 1); }
    bool keeps_whole() const { return fd_ < 0; }
    // Room for `size` more bytes of a text kept whole.
    void reserve_more(size_t size);
    // Writes out what is gathered; the OS error text of the first write that
    // failed (what came after it was dropped).
    Status finish();

private:
    void pass_on(std::string_view piece);

    std::string* text_;
    int fd_ = -1;
    int failed_with_ = 0;  // the error number of the first failed write
};

// A JSON string literal: `"` and `\` escaped, \b \f \n \r \t, other controls as
// \u00xx (lower-case hex), everything else (also "/" and non-ASCII) unchanged.
void append_json_string(JsonOut& out, std::string_view text);
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);
// An array of such literals, comma-separated without spaces: ["a","b"].
void append_json_string_list(JsonOut& out, const std::vector<std::string>& list);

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

// The shortest text that reads back to the same double, always with a point or
// an exponent (exponents below 1e-4 and from 1e16 on): 100.0, 0.5, 1e20, -0.0.
std::string shortest_float(double value);

// A text in debug form: quoted, with \" \\ \0 \t \n \r, other non-printable and
// combining characters as \u{hex}.
std::string debug_quoted(std::string_view text);

// What was sent, as type details name it: null, boolean `true`, integer `5`,
// floating point `0.5`, string "x", sequence, map.
std::string describe_json(const Json& value);

// "invalid type: " + what was found + ", expected " + what was wanted.
std::string invalid_type(std::string_view found, std::string_view expected);
inline std::string invalid_type(const Json& found, std::string_view expected) {
    return invalid_type(std::string_view(describe_json(found)), expected);
}
// A Json is constructible from any text, so a description given as a std::string or
// a literal must not be taken for a value to describe.
inline std::string invalid_type(const std::string& found, std::string_view expected) {
    return invalid_type(std::string_view(found), expected);
}
inline std::string invalid_type(const char* found, std::string_view expected) {
    return invalid_type(std::string_view(found), expected);
}

// "invalid length " + the count + ", expected " + what was wanted: an array
// record with too few or too many elements.
std::string invalid_length(size_t count, std::string_view expected);
inline constexpr std::string_view kFewerElements = "fewer elements in array";

}  // namespace ruvo
