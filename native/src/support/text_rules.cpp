/*
 * Small text helpers: Unicode white space and trimming over UTF-8 through the decoders of
 * utf8.hpp, ICU lower-casing, hex and base digits, and number parsing fixed to the C locale.
 */
#include "support/text_rules.hpp"

#include <locale.h>
#include <stdlib.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "support/utf8.hpp"

namespace ruvo {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        // Steps back one whole character at a time; for 'a', 0xC2, 0xA0 the character ending at 3
        // is U+00A0, so end becomes 1 and the result is 'a'.
        const Utf8Char c = decode_utf8_before(text, end);
        if (!c.valid || !is_white_space(c.code_point)) break;
        end -= c.length;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char c = decode_utf8(text, pos);
        if (!c.valid || !is_white_space(c.code_point)) break;
        pos += c.length;
    }
    // Trimming the start first leaves the end loop a shorter view; an all-white text gives an
    // empty view.
    return trim_white_space_end(text.substr(pos));
}

std::string to_slug(std::string_view text) {
    std::string slug(text);
    for (char& c : slug) {
        if (c == ' ') c = '-';
    }
    return slug;
}

std::string to_lower_unicode(std::string_view text) {
    // The root locale gives the default full mapping with its context rules (final
    // sigma) and without any language's special cases, whatever the user's locale.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int digit_value(char c, int base) {
    const int value = hex_digit(c);
    // A non-digit gives -1, which is below any base, so it passes through; '9' in base 8 gives 9,
    // not below 8, so -1.
    return value < base ? value : -1;
}

double c_locale_strtod(const std::string& text) {
    // Made on the first call and kept for the process, so each parse skips building a locale.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return ::strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace ruvo
