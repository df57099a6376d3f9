/*
 * Turns received values into the text that type and length failures show. describe_json picks a
 * phrase for each JSON type and, for numbers and strings, adds the value in the forms made by
 * shortest_float and debug_quoted. invalid_type and invalid_length then wrap a description and the
 * wanted shape into one sentence. debug_quoted asks ICU for each character's general category to
 * decide which characters show as themselves.
 */
#include "support/json_describe.hpp"

#include <errno.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "support/os_error.hpp"
#include "support/text_memory.hpp"
#include "support/text_rules.hpp"
#include "support/utf8.hpp"

namespace ruvo {

std::string shortest_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Plain decimals for magnitudes from 1e-4 up to 1e16, exponents outside; both
    // with the fewest digits that read back to the same double.
    const double magnitude = std::fabs(value);
    // Zero takes the fixed way, so that 0.0 and -0.0 come out as "0.0" and "-0.0" and not with an
    // exponent.
    if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string text(buffer, end);
        // The shortest fixed text of a whole number has no point: 100.0 comes out as "100" and
        // becomes "100.0" here, while 0.5 already has one.
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, end);
    // to_chars writes e+20 / e-07; the reading form is e20 / e-7.
    const size_t e = text.find('e');
    // Traced for 1e-7: to_chars gives "1e-07", the exponent "-07" gives its sign to `negative` and
    // then loses its leading zero, and "1e-7" is returned. 1e20 goes from "1e+20" to "1e20". The
    // size check keeps a lone "0".
    std::string exponent = text.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        negative = exponent[0] == '-';
        exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return text.substr(0, e) + "e" + (negative ? "-" : "") + exponent;
}

namespace {

// Printable in the sense of a debug form: every assigned character that is not a
// control, format, private-use, surrogate, separator or space character, but for
// the plain space.
bool debug_printable(char32_t cp) {
    // The plain space is tested first, because its category, a space separator, would otherwise
    // get it escaped.
    if (cp == ' ') return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        // next_code_point moves pos past the character, so start..pos holds its bytes as they were
        // written.
        const char32_t cp = next_code_point(text, pos);
        switch (cp) {
            // These six have short escapes and skip the printable test; continue goes on with the
            // while loop.
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (!debug_printable(cp) || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
            out += buffer;
        } else {
            // A printable character is copied as its original bytes, not encoded anew.
            out.append(text.substr(start, pos - start));
        }
    }
    out += '"';
    return out;
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer: {
            const auto n = value.get<std::int64_t>();
            // Non-negative numbers are read as unsigned, so a signed zero was "-0".
            if (n == 0) return "floating point `-0.0`";
            return "integer `" + std::to_string(n) + "`";
        }
        case Json::value_t::number_float: return "floating point `" + shortest_float(value.get<double>()) + "`";
        case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        // Every other type the library has, its binary one among them, is described as bytes.
        default: return "bytes";
    }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    // invalid_type("string \"x\"", "a map") gives: invalid type: string "x", expected a map.
    std::string text = "invalid type: ";
    text += found;
    text += ", expected ";
    text += expected;
    return text;
}

std::string invalid_length(size_t count, std::string_view expected) {
    std::string text = "invalid length ";
    // invalid_length(3, "2 elements") gives "invalid length 3, expected 2 elements".
    text += std::to_string(count);
    text += ", expected ";
    text += expected;
    return text;
}

}  // namespace ruvo
