#pragma once
#include <string>
#include <string_view>

namespace ruvo {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Every maximal invalid subpart becomes U+FFFD (the Unicode recommended practice).
std::string utf8_lossy(std::string_view bytes);

// Appends `bytes` to `out` as utf8_lossy gives them: bytes that are valid UTF-8
// already, as nearly all program output is, are copied once, as they are.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// One character decoded from UTF-8 by the strict rules above. Bytes that start no
// valid sequence give U+FFFD with the length of the maximal invalid subpart.
struct Utf8Char {
    char32_t code_point = 0xFFFD;
    size_t length = 1;
    bool valid = false;
};

// The character at `pos` (< text.size()); never reads past the end of the text.
Utf8Char decode_utf8(std::string_view text, size_t pos);

// The valid character that ends at `end` (> 0): the one that decoding from the
// start would find there. Not `valid` when no valid character ends there.
Utf8Char decode_utf8_before(std::string_view text, size_t end);

// Decodes the character at `pos` and advances `pos` past it. Inline for the
// writers that walk texts character by character.
inline char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    return c.code_point;
}

void append_utf8(std::string& out, char32_t code_point);

// A byte that continues a character begun before it (10xxxxxx).
inline bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// `pos` moved back to the nearest place at or before it where no character is
// cut in two: where a cut of a longer text may end.
inline size_t utf8_boundary_before(std::string_view text, size_t pos) {
    while (pos > 0 && pos < text.size() && is_utf8_continuation(text[pos])) --pos;
    return pos;
}

}  // namespace ruvo
