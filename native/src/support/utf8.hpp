#pragma once
#include <string>
#include <string_view>

namespace ruvo {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Every maximal invalid subpart becomes U+FFFD (the Unicode recommended practice).
std::string utf8_lossy(std::string_view bytes);

// Decodes one scalar value at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view text, size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace ruvo
