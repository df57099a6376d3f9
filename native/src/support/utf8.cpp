/*
 * Strict UTF-8 decoding and the checks and conversions built on it: one inlined decoder serves
 * single-character reads, backward reads, validation and lossy copying, and append_utf8 encodes
 * the other way. A failed decode reports how many bytes the invalid part spans, so callers that
 * advance by that length replace each maximal invalid subpart once.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace ruvo {
namespace {

// The decoder itself, inlined into the validators below so that they skip the
// value they never read.
[[gnu::always_inline]] inline Utf8Char decode(std::string_view s, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    size_t need;
    char32_t value;
    // The narrowed second-byte ranges exclude overlong forms (E0, F0), surrogates (ED) and values
    // above U+10FFFF (F4); leads 0x80 to 0xC1 and 0xF5 up give the default one-byte invalid
    // result.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    for (size_t k = 1; k <= need; ++k) {
        // A sequence cut by the end of the text counts as invalid, spanning the k bytes present.
        if (pos + k >= s.size()) return {0xFFFD, k, false};
        const unsigned char c = byte(pos + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (c < lo || c > hi) return {0xFFFD, k, false};
        // Six payload bits per byte: E2 82 AC builds 0x02, then 0x82, then 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    return {value, need + 1, true};
}

}  // namespace

Utf8Char decode_utf8(std::string_view text, size_t pos) { return decode(text, pos); }

Utf8Char decode_utf8_before(std::string_view text, size_t end) {
    // A character's lead byte is the first byte before `end` that is no
    // continuation byte, at most four bytes back; every lead begins a character.
    for (size_t start = end; start > 0 && end - start < 4;) {
        --start;
        if (is_utf8_continuation(text[start])) continue;
        const Utf8Char c = decode(text, start);
        // A lead whose character ends elsewhere means no valid character ends at `end`: for 'a',
        // 0x80 the lead 'a' has length 1, not 2.
        if (c.valid && c.length == end - start) return c;
        break;
    }
    return {};
}

bool is_valid_utf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Fast path over ASCII runs, 32 bytes at a time where it can.
        for (std::uint64_t words[4]; bytes.size() - pos >= sizeof words; pos += sizeof words) {
            std::memcpy(words, bytes.data() + pos, sizeof words);
            // Any byte with its high bit set stops the fast path at the start of its 32-byte
            // block; the bytes from there are checked one by one below.
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) != 0) break;
        }
        if (pos == bytes.size()) break;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Utf8Char c = decode(bytes, pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

namespace {

void append_replacing(std::string& out, std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const Utf8Char c = decode(bytes, pos);
        if (c.valid) {
            out.append(bytes.data() + pos, c.length);
        } else {
            // U+FFFD in UTF-8; for E2 82 'A' one replacement covers the two bytes and 'A' follows
            // it.
            out += "\xEF\xBF\xBD";
        }
        pos += c.length;
    }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_replacing(out, bytes);
    return out;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
    // Validating first lets valid input go in as one append instead of character by character.
    if (is_valid_utf8(bytes)) {
        out += bytes;
    } else {
        append_replacing(out, bytes);
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace ruvo
