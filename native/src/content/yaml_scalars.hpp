#pragma once
// The typing of plain YAML scalars, on the text alone: the reader resolves an
// untagged plain scalar with it, and the writer asks it whether a text would
// read back as something other than that text. Nothing here allocates, so both
// can ask it for every scalar they meet. Beside it, the characters that break
// lines in YAML, which the reader counts and the writer escapes.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo::yaml {

// The line breaks of YAML: LF, CR (CR LF is one break), NEL, LS and PS.
constexpr bool is_line_break(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// How far an integer reaches: within the signed 64-bit range, wider but within
// 128 bits, or beyond.
enum class IntFit { NotInt, I64, Wide, Beyond };

struct IntScan {
    IntFit fit = IntFit::NotInt;
    std::int64_t value = 0;  // when the fit is I64
};

// An optional sign, then at least one digit of `base` (2, 8, 10 or 16).
IntScan scan_int(std::string_view text, int base);

// "true", "True" and "TRUE"; "false", "False" and "FALSE".
std::optional<bool> bool_of(std::string_view text);

// ".inf" with an optional sign and ".nan", in the three spellings each.
std::optional<double> special_float(std::string_view text);

// Digits with an optional sign, point and exponent, of any magnitude.
bool is_decimal_float(std::string_view text);

enum class PlainType { Null, Bool, Int, Float, Text };

struct PlainClass {
    PlainType type = PlainType::Text;
    bool boolean = false;     // when the type is Bool
    std::int64_t integer = 0;  // when the type is Int
};

// What this program's reader types an untagged plain scalar's text as.
PlainClass classify_plain(std::string_view text);

// True when the plain text would not read back as this text: with this reader,
// or with other common YAML readers, which also take "Null", "NULL", binary
// integers and prefixed integers that are signed or wider than 64 bits as
// values. A writer that must keep a text a text quotes it then.
bool plain_reads_as_value(std::string_view text);

}  // namespace ruvo::yaml
