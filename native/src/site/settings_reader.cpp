// The strict reader of the settings file. It reads exactly one AppConfig and reports
// every failure with the reader's own message and the place where reading stopped,
// counted in lines and in bytes of the line.
#include <errno.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/json_describe.hpp"
#include "support/json_read.hpp"
#include "support/json_text.hpp"
#include "support/text_rules.hpp"
#include "site/settings.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// The texts of syntax failures; located() adds the line and column to each one.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

// The only key whose value is read; the value of any other key is checked for syntax and then
// dropped.
constexpr std::string_view kField = "hugo_root_path";

// A failure and the byte index it is reported at; failures about the meaning of a
// value get their place from where reading stood when they surfaced.
struct Fault {
    std::string message;
    // Empty until fixed() fills it with the index where reading stood.
    std::optional<size_t> at;
};
using Check = std::optional<Fault>;

// A cursor over the whole text. Each read method moves index_ forward and answers an empty Check
// on success or a Fault, and the first Fault stops the reading.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    Result<AppConfig> read_document() {
        AppConfig config;
        Check fault = read_struct(config);
        if (!fault) {
            // Nothing but white space may follow the value.
            if (skip_space()) fault = peek_error(kTrailingCharacters);
        }
        if (fault) return fail(located(*fault));
        return config;
    }

private:
    std::string_view text_;
    size_t index_ = 0;

    // ---- Reading position. ----

    std::optional<unsigned char> peek() const {
        // The byte is returned unsigned, so bytes above 0x7F never compare as negative.
        if (index_ >= text_.size()) return std::nullopt;
        return static_cast<unsigned char>(text_[index_]);
    }
    // 0 at the end is never a digit, '.', 'e' or a closing bracket, so the loops that look ahead
    // stop there on their own.
    unsigned char peek_or_null() const { return peek().value_or(0); }
    std::optional<unsigned char> next() {
        auto c = peek();
        if (c) ++index_;
        return c;
    }
    // Used only after a peek has shown a byte, so index_ never passes the end.
    void eat() { ++index_; }

    // Skips only space, newline, tab and carriage return, then answers the next byte, or nothing
    // at the end.
    std::optional<unsigned char> skip_space() {
        while (index_ < text_.size()) {
            const char c = text_[index_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++index_;
        }
        return peek();
    }

    // A failure at the byte just read, or at the byte looked at but not yet read.
    Fault error(std::string_view message) const { return Fault{std::string(message), index_}; }
    Fault peek_error(std::string_view message) const {
        return Fault{std::string(message), std::min(text_.size(), index_ + 1)};
    }
    // A failure about meaning has no place of its own; fixed() gives it the current index when it
    // surfaces.
    Fault custom(std::string message) const { return Fault{std::move(message), std::nullopt}; }
    Fault fixed(Fault fault) const {
        if (!fault.at) fault.at = index_;
        return fault;
    }

    std::string located(const Fault& fault) const {
        size_t line = 1, column = 0;
        const size_t end = fault.at.value_or(index_);
        for (size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return fault.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    // ---- Literals and numbers. ----

    Check read_ident(std::string_view rest) {
        for (char expected : rest) {
            const auto c = next();
            if (!c) return error(kEofValue);
            if (*c != static_cast<unsigned char>(expected)) return error(kExpectedIdent);
        }
        return std::nullopt;
    }

    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

    // Reads past the digits, fraction and exponent of a number whose sign (if
    // any) has been read, telling whether it had a fraction or an exponent.
    // `cut_short` is the text for a text that ends inside the number: a value
    // that is read says that it ended, a value that is skipped calls the number
    // invalid.
    Check scan_number(std::string_view cut_short, bool& is_float) {
        is_float = false;
        const auto first = next();
        if (!first) return error(cut_short);
        if (*first == '0') {
            if (is_digit(peek_or_null())) return peek_error(kInvalidNumber);
        } else if (is_digit(*first)) {
            while (is_digit(peek_or_null())) eat();
        } else {
            return error(kInvalidNumber);
        }
        if (peek_or_null() == '.') {
            eat();
            bool any = false;
            while (is_digit(peek_or_null())) {
                eat();
                any = true;
            }
            // A dot at the very end of the text is a cut-short number, while a dot followed by
            // some other byte is an invalid one.
            if (!any) return peek() ? peek_error(kInvalidNumber) : peek_error(cut_short);
            is_float = true;
        }
        if (peek_or_null() == 'e' || peek_or_null() == 'E') {
            eat();
            if (peek_or_null() == '+' || peek_or_null() == '-') eat();
            const auto digit = next();
            if (!digit) return error(cut_short);
            if (!is_digit(*digit)) return error(kInvalidNumber);
            while (is_digit(peek_or_null())) eat();
            is_float = true;
        }
        return std::nullopt;
    }

    // Reads a number whose sign (if any) has been read, and describes it as a type
    // detail does; `start` is where its text begins, sign included.
    Check read_number(bool positive, size_t start, std::string& description) {
        const size_t digits_start = index_;
        bool is_float = false;
        if (Check fault = scan_number(kEofValue, is_float)) return fault;
        if (!is_float) {
            const std::string_view digits = text_.substr(digits_start, index_ - digits_start);
            std::uint64_t magnitude = 0;
            bool overflow = false;
            for (char d : digits) {
                const auto digit = static_cast<std::uint64_t>(d - '0');
                // Checks before multiplying that magnitude * 10 + digit stays within UINT64_MAX.
                // So 18446744073709551615 is still an integer, while 18446744073709551616 goes on
                // to the float path.
                if (magnitude > (UINT64_MAX - digit) / 10) {
                    overflow = true;
                    break;
                }
                magnitude = magnitude * 10 + digit;
            }
            if (!overflow) {
                if (positive) {
                    description = "integer `" + std::to_string(magnitude) + "`";
                    return std::nullopt;
                }
                // Minus zero, and magnitudes beyond the signed range, read as floats.
                if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
                    description = "integer `-" + std::to_string(magnitude) + "`";
                    return std::nullopt;
                }
            }
        }
        const double value = c_locale_strtod(std::string(text_.substr(start, index_ - start)));
        // "1e400" overflows a double and is reported as out of range.
        if (std::isinf(value)) return error(kNumberOutOfRange);
        description = "floating point `" + shortest_float(value) + "`";
        return std::nullopt;
    }

    // ---- Strings. ----

    Check read_hex4(std::uint16_t& out) {
        // With fewer than four bytes left, the cursor moves to the end so the failure is placed
        // there.
        if (text_.size() - index_ < 4) {
            index_ = text_.size();
            return error(kEofString);
        }
        std::uint16_t value = 0;
        bool valid = true;
        for (size_t i = 0; i < 4; ++i) {
            const int digit = hex_digit(text_[index_ + i]);
            value = static_cast<std::uint16_t>(value << 4);
            if (digit >= 0) {
                value = static_cast<std::uint16_t>(value | digit);
            } else {
                valid = false;
            }
        }
        index_ += 4;
        if (!valid) return error(kInvalidEscape);
        out = value;
        return std::nullopt;
    }

    Check read_unicode_escape(std::string& out) {
        std::uint16_t first = 0;
        if (Check fault = read_hex4(first)) return fault;
        if (is_trailing_surrogate(first)) return error(kLoneSurrogate);
        if (!is_leading_surrogate(first)) {
            append_utf8(out, first);
            return std::nullopt;
        }
        // A leading surrogate must be followed by the escape of a trailing one.
        for (char expected : std::string_view("\\u")) {
            const auto c = peek();
            if (!c) return error(kEofString);
            eat();
            if (*c != static_cast<unsigned char>(expected)) return error(kUnexpectedEndOfHexEscape);
        }
        std::uint16_t second = 0;
        if (Check fault = read_hex4(second)) return fault;
        if (!is_trailing_surrogate(second)) return error(kLoneSurrogate);
        append_utf8(out, surrogate_pair_code_point(first, second));
        return std::nullopt;
    }

    // The escape letter is read here. Anything other than u and the short escapes that
    // json_short_escape maps fails as an invalid escape.
    Check read_escape(std::string& out) {
        const auto c = next();
        if (!c) return error(kEofString);
        if (*c == 'u') return read_unicode_escape(out);
        const std::optional<char> escaped = json_short_escape(static_cast<char>(*c));
        if (!escaped) return error(kInvalidEscape);
        out += *escaped;
        return std::nullopt;
    }

    // Advances over every byte that needs no handling, stopping at a quote, a backslash or a byte
    // below 0x20. Bytes of 0x80 and above pass through unchanged.
    size_t skip_plain() {
        const size_t start = index_;
        while (index_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[index_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++index_;
        }
        return start;
    }

    // The opening quote has been read.
    Check read_string(std::string& out) {
        out.clear();
        for (;;) {
            const size_t start = skip_plain();
            out.append(text_.substr(start, index_ - start));
            if (index_ == text_.size()) return error(kEofString);
            const char c = text_[index_++];
            if (c == '"') return std::nullopt;
            if (c != '\\') return error(kControlCharacter);
            if (Check fault = read_escape(out)) return fault;
        }
    }

    Check skip_string() {
        for (;;) {
            skip_plain();
            if (index_ == text_.size()) return error(kEofString);
            const char c = text_[index_];
            if (c == '"') {
                eat();
                return std::nullopt;
            }
            if (c != '\\') return error(kControlCharacter);
            eat();
            const auto escape = next();
            if (!escape) return error(kEofString);
            if (*escape == 'u') {
                std::uint16_t ignored = 0;
                if (Check fault = read_hex4(ignored)) return fault;
            } else if (!json_short_escape(static_cast<char>(*escape))) {
                return error(kInvalidEscape);
            }
        }
    }

    // ---- Values that are skipped. ----

    Check skip_number() {
        // kInvalidNumber stands in for the cut-short text, so "-" at the end of the text counts as
        // an invalid number here.
        bool is_float = false;
        return scan_number(kInvalidNumber, is_float);
    }

    // Skips one value of any depth without recursion, so that deep nesting in a
    // skipped key cannot exhaust the stack.
    Check skip_value() {
        std::vector<char> open;
        std::optional<char> enclosing;
        for (;;) {
            const auto c = skip_space();
            if (!c) return peek_error(kEofValue);
            std::optional<char> frame;
            switch (*c) {
                case 'n': eat(); if (Check f = read_ident("ull")) return f; break;
                case 't': eat(); if (Check f = read_ident("rue")) return f; break;
                case 'f': eat(); if (Check f = read_ident("alse")) return f; break;
                case '-': eat(); if (Check f = skip_number()) return f; break;
                case '"': eat(); if (Check f = skip_string()) return f; break;
                case '[':
                case '{':
                    if (enclosing) open.push_back(*enclosing);
                    enclosing.reset();
                    eat();
                    frame = static_cast<char>(*c);
                    break;
                default:
                    if (!is_digit(*c)) return peek_error(kExpectedValue);
                    if (Check f = skip_number()) return f;
            }
            // A container just opened may close at once but takes no comma before its first
            // element. After any other value, a comma or the matching close must come next.
            bool accept_comma;
            char current;
            if (frame) {
                accept_comma = false;
                current = *frame;
            } else if (enclosing) {
                accept_comma = true;
                current = *enclosing;
                enclosing.reset();
            } else if (!open.empty()) {
                accept_comma = true;
                current = open.back();
                open.pop_back();
            } else {
                // A scalar with no container around it is the whole value.
                return std::nullopt;
            }
            for (;;) {
                const auto d = skip_space();
                if (d == ',' && accept_comma) {
                    eat();
                    break;
                }
                const bool closes = (d == ']' && current == '[') || (d == '}' && current == '{');
                if (!closes) {
                    if (!d) return peek_error(current == '[' ? kEofList : kEofObject);
                    if (accept_comma) {
                        return peek_error(current == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
                    }
                    // No comma is allowed yet and the container does not close, so its first
                    // element starts here.
                    break;
                }
                eat();
                if (open.empty()) return std::nullopt;
                current = open.back();
                open.pop_back();
                accept_comma = true;
            }
            // Inside an object, every element starts with a string key and a colon.
            if (current == '{') {
                const auto q = skip_space();
                if (!q) return peek_error(kEofObject);
                if (*q != '"') return peek_error(kKeyMustBeString);
                eat();
                if (Check f = skip_string()) return f;
                const auto colon = skip_space();
                if (!colon) return peek_error(kEofObject);
                if (*colon != ':') return peek_error(kExpectedColon);
                eat();
            }
            enclosing = current;
        }
    }

    // ---- The record. ----

    // A value of the wrong kind: read it whole to describe it, or fail on its syntax.
    Fault peek_invalid_type(std::string_view expected) {
        std::string found;
        const size_t start = index_;
        switch (peek_or_null()) {
            case 'n': eat(); if (Check f = read_ident("ull")) return *f; found = "null"; break;
            case 't': eat(); if (Check f = read_ident("rue")) return *f; found = "boolean `true`"; break;
            case 'f': eat(); if (Check f = read_ident("alse")) return *f; found = "boolean `false`"; break;
            case '-': eat(); if (Check f = read_number(false, start, found)) return *f; break;
            case '"': {
                eat();
                std::string text;
                if (Check f = read_string(text)) return *f;
                found = "string " + debug_quoted(text);
                break;
            }
            case '[': found = "sequence"; break;
            case '{': found = "map"; break;
            default:
                if (!is_digit(peek_or_null())) return peek_error(kExpectedValue);
                if (Check f = read_number(true, start, found)) return *f;
        }
        return fixed(custom(invalid_type(found, expected)));
    }

    // null or a string.
    Check read_optional_text(std::optional<std::string>& out) {
        auto c = skip_space();
        if (c == 'n') {
            eat();
            if (Check f = read_ident("ull")) return f;
            out.reset();
            return std::nullopt;
        }
        if (!c) return peek_error(kEofValue);
        if (*c != '"') return peek_invalid_type("a string");
        eat();
        std::string text;
        if (Check f = read_string(text)) return f;
        out = std::move(text);
        return std::nullopt;
    }

    Check read_colon() {
        const auto c = skip_space();
        if (!c) return peek_error(kEofObject);
        if (*c != ':') return peek_error(kExpectedColon);
        eat();
        return std::nullopt;
    }

    // A closing brace is left unread here for end_members. `first` decides whether a comma must
    // come before the next key. So "{,}" fails because the key must be a string, while a comma
    // followed by "}" fails as a trailing comma.
    Check read_members(AppConfig& config) {
        bool first = true, seen = false;
        std::string key;
        for (;;) {
            auto c = skip_space();
            if (c == '}') return std::nullopt;
            if (c == ',' && !first) {
                eat();
                c = skip_space();
            } else if (c) {
                if (!first) return peek_error(kExpectedObjectCommaOrEnd);
                first = false;
            } else {
                return peek_error(kEofObject);
            }
            if (!c) return peek_error(kEofValue);
            if (*c == '}') return peek_error(kTrailingComma);
            if (*c != '"') return peek_error(kKeyMustBeString);
            eat();
            if (Check f = read_string(key)) return f;
            if (key == kField) {
                // `seen` is set only after the value has been read, so a second hugo_root_path key
                // fails before its own colon.
                if (seen) return custom("duplicate field `" + std::string(kField) + "`");
                if (Check f = read_colon()) return f;
                if (Check f = read_optional_text(config.hugo_root_path)) return f;
                seen = true;
            } else {
                if (Check f = read_colon()) return f;
                if (Check f = skip_value()) return f;
            }
        }
    }

    // Also runs after a failure inside the members; a comma here means the members ended on a
    // failure and is reported as a trailing comma.
    Check end_members() {
        const auto c = skip_space();
        if (!c) return peek_error(kEofObject);
        if (*c == '}') {
            eat();
            return std::nullopt;
        }
        return peek_error(*c == ',' ? kTrailingComma : kTrailingCharacters);
    }

    // The array form: an empty array fails on its length of 0, and otherwise only the first
    // element is read.
    Check read_elements(AppConfig& config) {
        const auto c = skip_space();
        if (!c) return peek_error(kEofList);
        if (*c == ']') return custom(invalid_length(0, kAppConfigElements));
        return read_optional_text(config.hugo_root_path);
    }

    // Only one element is allowed. In [null, "x"] the comma is eaten and the failure is "trailing
    // characters" at the quote, while [null,] fails as a trailing comma.
    Check end_elements() {
        const auto c = skip_space();
        if (!c) return peek_error(kEofList);
        if (*c == ']') {
            eat();
            return std::nullopt;
        }
        if (*c == ',') {
            eat();
            return peek_error(skip_space() == ']' ? kTrailingComma : kTrailingCharacters);
        }
        return peek_error(kTrailingCharacters);
    }

    // Only an object or an array can hold the record; any other value fails as the wrong type for
    // "struct AppConfig". For {"hugo_root_path":null,"hugo_root_path":"a"}, the duplicate fault
    // has no place yet. The look for the brace stops at the colon, so the failure is reported at
    // the column of the second key's closing quote.
    Check read_struct(AppConfig& config) {
        const auto c = skip_space();
        if (!c) return peek_error(kEofValue);
        Check fault;
        if (*c == '{' || *c == '[') {
            eat();
            // The closing bracket is looked for even after a failure inside, so the
            // failure is reported where that look stopped.
            Check inner = *c == '{' ? read_members(config) : read_elements(config);
            Check closing = *c == '{' ? end_members() : end_elements();
            fault = inner ? std::move(inner) : std::move(closing);
        } else {
            fault = peek_invalid_type("struct AppConfig");
        }
        if (fault) return fixed(std::move(*fault));
        return std::nullopt;
    }
};

}  // namespace

Result<AppConfig> parse_settings_file(std::string_view text) { return Reader(text).read_document(); }

}  // namespace ruvo
