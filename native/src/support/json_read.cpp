#include "support/json_read.hpp"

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

namespace {

// Below this a string value is left to the library's reader.
constexpr size_t kLongString = size_t{64} << 10;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the string literal opening at text[open] ends: its closing quote, or npos.
size_t string_literal_end(std::string_view text, size_t open) {
    for (size_t pos = open + 1;;) {
        const size_t quote = text.find('"', pos);
        if (quote == std::string_view::npos) return quote;
        size_t backslashes = 0;
        while (quote - backslashes > open + 1 && text[quote - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote;
        pos = quote + 1;
    }
}

// The code unit of the escape "\uXXXX" at raw[pos], or -1 for anything else.
long utf16_escape_at(std::string_view raw, size_t pos) {
    if (raw.size() - pos < 6 || raw[pos] != '\\' || raw[pos + 1] != 'u') return -1;
    long unit = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = hex_digit(raw[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

std::optional<std::string> decode_json_string_literal(std::string_view raw) {
    std::string out;
    reserve_text(out, raw.size());  // no escape decodes longer than it is written
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t run = next_growing(raw, pos);
        out.append(raw.data() + pos, run - pos);
        if (run == raw.size()) break;
        if (raw[run] != '\\' || run + 1 == raw.size()) return std::nullopt;
        pos = run + 2;
        if (raw[run + 1] != 'u') {
            const std::optional<char> escaped = json_short_escape(raw[run + 1]);
            if (!escaped) return std::nullopt;
            out += *escaped;
            continue;
        }
        const long unit = utf16_escape_at(raw, run);
        if (unit < 0 || is_trailing_surrogate(unit)) return std::nullopt;
        pos = run + 6;
        auto code_point = static_cast<char32_t>(unit);
        if (is_leading_surrogate(unit)) {
            const long low = utf16_escape_at(raw, pos);
            if (!is_trailing_surrogate(low)) return std::nullopt;
            code_point = surrogate_pair_code_point(unit, low);
            pos += 6;
        }
        append_utf8(out, code_point);
    }
    // Escapes decode to whole characters, so the decoded text is UTF-8 exactly
    // when every raw run is.
    if (!is_valid_utf8(out)) return std::nullopt;
    return out;
}

std::optional<char> json_short_escape(char letter) {
    switch (letter) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

Json parse_json(std::string_view text) {
    // The long string values, found by their quotes: the reader meets the same
    // literals in any text it accepts. Each is known by its place among the
    // string values (keys aside), the order in which the reader reports them.
    struct Lifted {
        size_t ordinal, open, close;
    };
    std::vector<Lifted> lifted;
    size_t ordinal = 0;
    for (size_t open = 0; (open = text.find('"', open)) != std::string_view::npos;) {
        const size_t close = string_literal_end(text, open);
        if (close == std::string_view::npos) break;
        size_t after = close + 1;
        while (after < text.size() && is_json_space(text[after])) ++after;
        if (after == text.size() || text[after] != ':') {
            if (close - open - 1 >= kLongString) lifted.push_back(Lifted{ordinal, open, close});
            ++ordinal;
        }
        open = close + 1;
    }
    if (lifted.empty()) return Json::parse(text);

    // The text with each long literal emptied, and what those literals hold. Any
    // refusal is left to the reader of the whole text, so that it is its own.
    std::vector<std::string> values;
    std::string rest;
    size_t copied = 0;
    for (const Lifted& literal : lifted) {
        std::optional<std::string> value = decode_json_string_literal(text.substr(literal.open + 1, literal.close - literal.open - 1));
        if (!value) return Json::parse(text);
        values.push_back(std::move(*value));
        rest.append(text, copied, literal.open + 1 - copied);
        copied = literal.close;
    }
    rest.append(text, copied);
    size_t seen = 0, next = 0;
    const Json::parser_callback_t put_back = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event != Json::parse_event_t::value || !parsed.is_string()) return true;
        if (next < lifted.size() && lifted[next].ordinal == seen) parsed = std::move(values[next++]);
        ++seen;
        return true;
    };
    try {
        return Json::parse(rest, put_back);
    } catch (const Json::exception&) {
        return Json::parse(text);
    }
}

}  // namespace ruvo
