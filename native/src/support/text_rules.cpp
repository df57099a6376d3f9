#include "support/text_rules.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ruvo {
namespace {

// Decodes the character at `pos` without trusting the input; a byte that does not
// start a well-formed sequence counts as one character that is no white space.
char32_t decode_at(std::string_view text, size_t pos, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    length = 1;
    if (lead < 0x80) return lead;
    size_t need;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    if (pos + need >= text.size()) return 0xFFFD;
    for (size_t k = 1; k <= need; ++k) {
        const unsigned char c = byte(pos + k);
        if ((c & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (c & 0x3F);
    }
    // Overlong forms are not the characters they spell.
    if ((need == 2 && value < 0x800) || (need == 3 && value < 0x10000)) return 0xFFFD;
    length = need + 1;
    return value;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view text) {
    size_t end = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length;
        const char32_t c = decode_at(text, pos, length);
        pos += length;
        if (!is_white_space(c)) end = pos;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length;
        const char32_t c = decode_at(text, pos, length);
        if (!is_white_space(c)) break;
        pos += length;
    }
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

}  // namespace ruvo
