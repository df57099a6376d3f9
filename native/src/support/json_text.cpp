#include "support/json_text.hpp"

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

// How many bytes each byte grows by in a JSON string: 1 for the short escapes,
// 5 for \u00xx, 0 for a byte written as it is.
constexpr std::array<unsigned char, 256> kEscapeGrowth = [] {
    std::array<unsigned char, 256> growth{};
    for (int c = 0; c < 0x20; ++c) growth[c] = 5;
    for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) growth[c] = 1;
    return growth;
}();

// Whether any of the eight bytes of `word` is one that grows: below a space, a
// quote or a backslash. Exact for "any", which is all that is asked.
bool word_grows(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    return (below_space | has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

// The first byte from `pos` on that grows, or the end; a word at a time, as
// long texts are mostly bytes written as they are.
size_t next_growing(std::string_view text, size_t pos) {
    for (std::uint64_t word; text.size() - pos >= sizeof word; pos += sizeof word) {
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (word_grows(word)) break;
    }
    while (pos < text.size() && kEscapeGrowth[static_cast<unsigned char>(text[pos])] == 0) ++pos;
    return pos;
}

// A block of this size is written out at once; pieces this long go out as they are.
constexpr size_t kOutBlock = size_t{64} << 10;

}  // namespace

void JsonOut::append(const char* data, size_t size) {
    if (fd_ < 0) {
        text_->append(data, size);
        return;
    }
    if (size >= kOutBlock) {
        pass_on(*text_);
        text_->clear();
        pass_on(std::string_view(data, size));
        return;
    }
    text_->append(data, size);
    if (text_->size() >= kOutBlock) {
        pass_on(*text_);
        text_->clear();
    }
}

void JsonOut::reserve_more(size_t size) {
    if (keeps_whole()) reserve_text(*text_, text_->size() + size);
}

Status JsonOut::finish() {
    if (fd_ >= 0) {
        pass_on(*text_);
        text_->clear();
    }
    if (failed_with_ != 0) return os_failure(failed_with_);
    return success();
}

void JsonOut::pass_on(std::string_view piece) {
    while (failed_with_ == 0 && !piece.empty()) {
        const ssize_t n = ::write(fd_, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed_with_ = n < 0 ? errno : EIO;
        if (n > 0) piece.remove_prefix(static_cast<size_t>(n));
    }
}

void append_json_string(std::string& out, std::string_view text) {
    JsonOut kept(out);
    append_json_string(kept, text);
}

void append_json_string(JsonOut& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    // Sized once where it is kept whole, so that a long text is copied once and
    // not regrown.
    if (out.keeps_whole()) {
        size_t grown = text.size() + 2;
        for (size_t i = next_growing(text, 0); i < text.size(); i = next_growing(text, i + 1)) {
            grown += kEscapeGrowth[static_cast<unsigned char>(text[i])];
        }
        out.reserve_more(grown);
    }
    out += '"';
    size_t plain = 0;  // start of the run of bytes written as they are
    for (size_t i = next_growing(text, 0); i < text.size(); i = next_growing(text, i + 1)) {
        const auto c = static_cast<unsigned char>(text[i]);
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

void append_json_string_list(JsonOut& out, const std::vector<std::string>& list) {
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        append_json_string(out, list[i]);
    }
    out += ']';
}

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

std::string shortest_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Plain decimals for magnitudes from 1e-4 up to 1e16, exponents outside; both
    // with the fewest digits that read back to the same double.
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string text(buffer, end);
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, end);
    // to_chars writes e+20 / e-07; the reading form is e20 / e-7.
    const size_t e = text.find('e');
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
        const char32_t cp = next_code_point(text, pos);
        switch (cp) {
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
        default: return "bytes";
    }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string text = "invalid type: ";
    text += found;
    text += ", expected ";
    text += expected;
    return text;
}

std::string invalid_length(size_t count, std::string_view expected) {
    std::string text = "invalid length ";
    text += std::to_string(count);
    text += ", expected ";
    text += expected;
    return text;
}

}  // namespace ruvo
