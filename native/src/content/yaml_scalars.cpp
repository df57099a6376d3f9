/*
 * Types plain scalar text without allocating. scan_int reads a signed integer of a given base into
 * 64 bits when it fits, and otherwise only reports how far it reaches. bool_of, special_float and
 * is_decimal_float recognise the other spellings, and classify_plain tries them all in a fixed
 * order. plain_reads_as_value widens classify_plain with the texts that other readers take as
 * values.
 */
#include "content/yaml_scalars.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "support/text_rules.hpp"

namespace ruvo::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_sign(char c) { return c == '+' || c == '-'; }

// Integers that other YAML readers take as numbers where this one reads a text:
// binary ones, and hexadecimal or octal ones with a sign before the prefix or
// wider than 64 bits.
bool other_readers_take_as_int(std::string_view text) {
    const bool has_sign = !text.empty() && is_sign(text[0]);
    if (has_sign) text.remove_prefix(1);
    int base = 0;
    if (text.starts_with("0b")) base = 2;
    else if (text.starts_with("0x")) base = 16;
    else if (text.starts_with("0o")) base = 8;
    if (base == 0) return false;
    // Only an I64 or Wide fit counts; "0xZZ" (NotInt) and digits past 128 bits (Beyond) stay text.
    const IntFit fit = scan_int(text.substr(2), base).fit;
    if (fit != IntFit::I64 && fit != IntFit::Wide) return false;
    // "0x1F" gives false, since this reader already takes it as an integer. "-0x1F" and "0b101"
    // give true.
    return base == 2 || has_sign || fit == IntFit::Wide;
}

}  // namespace

IntScan scan_int(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && is_sign(text[0])) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return {};
    using U128 = unsigned __int128;
    // Fifteen digits of any base fit in 64 bits: the common short numbers need no wide arithmetic.
    std::uint64_t head = 0;
    // Fifteen hex digits need 60 bits, so the head loop cannot overflow whatever the base.
    const size_t head_digits = std::min<size_t>(text.size(), 15);
    for (size_t i = 0; i < head_digits; ++i) {
        const int d = digit_value(text[i], base);
        if (d < 0) return {};
        head = head * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    U128 magnitude = head;
    bool overflow = false;
    for (const char c : text.substr(head_digits)) {
        const int d = digit_value(c, base);
        if (d < 0) return {};
        // Past 128 bits the digits are still checked: a stray letter makes it no number at all.
        if (!overflow) {
            // Once overflow is set, magnitude is left as is and only the digit checks go on.
            overflow = __builtin_mul_overflow(magnitude, static_cast<U128>(base), &magnitude) ||
                       __builtin_add_overflow(magnitude, static_cast<U128>(d), &magnitude);
        }
    }
    if (overflow) return {IntFit::Beyond};
    const U128 one = 1;
    if (negative) {
        // 2^63 fits only when negative, as INT64_MIN, since it cannot be negated from a positive
        // int64.
        if (magnitude == one << 63) return {IntFit::I64, std::numeric_limits<std::int64_t>::min()};
        if (magnitude < one << 63) return {IntFit::I64, -static_cast<std::int64_t>(magnitude)};
        // Negative magnitudes up to 2^127 are Wide.
        return {magnitude <= one << 127 ? IntFit::Wide : IntFit::Beyond};
    }
    // Any larger positive value up to 2^128 - 1 is reported as Wide, since anything past 128 bits
    // returned Beyond above.
    if (magnitude <= (one << 63) - 1) return {IntFit::I64, static_cast<std::int64_t>(magnitude)};
    return {IntFit::Wide};
}

std::optional<bool> bool_of(std::string_view t) {
    if (t == "true" || t == "True" || t == "TRUE") return true;
    if (t == "false" || t == "False" || t == "FALSE") return false;
    return std::nullopt;
}

std::optional<double> special_float(std::string_view t) {
    std::string_view body = t;
    double sign = 1;
    if (!body.empty() && is_sign(body[0])) {
        sign = body[0] == '-' ? -1 : 1;
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") return sign * std::numeric_limits<double>::infinity();
    // The NaN spellings are matched against the whole text, so "-.nan" is not a special float.
    if (t == ".nan" || t == ".NaN" || t == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

bool is_decimal_float(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && is_sign(t[i])) ++i;
    const size_t int_start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    const bool int_digits = i > int_start;
    bool frac_digits = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const size_t frac_start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        frac_digits = i > frac_start;
    }
    // A lone "." or "+" is rejected here, while "1." and ".5" pass.
    if (!int_digits && !frac_digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && is_sign(t[i])) ++i;
        const size_t exp_start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        // "1e" and "1e+" fail because the exponent needs at least one digit.
        if (i == exp_start) return false;
    }
    return i == t.size();
}

PlainClass classify_plain(std::string_view text) {
    // A prefix or a leading "+" is read first, so "0x-1A" and "+-1" are numbers.
    for (const auto& [prefix, base] : {std::pair{std::string_view("0x"), 16}, {"0o", 8}, {"+", 10}}) {
        if (!text.starts_with(prefix)) continue;
        // "+12" reads as 12 and "0x-1A" as -26. A prefixed text that does not fit 64 bits goes on
        // to the checks below.
        if (const IntScan scan = scan_int(text.substr(prefix.size()), base); scan.fit == IntFit::I64) {
            return {PlainType::Int, false, scan.value};
        }
    }
    // Only reached after the prefix loop, which no empty text matches.
    if (text.empty() || text == "~" || text == "null") return {PlainType::Null};
    if (const auto b = bool_of(text)) return {PlainType::Bool, *b};
    // "99999999999999999999" is too wide here, so is_decimal_float below makes it a Float.
    if (const IntScan scan = scan_int(text, 10); scan.fit == IntFit::I64) return {PlainType::Int, false, scan.value};
    if (special_float(text) || is_decimal_float(text)) return {PlainType::Float};
    return {};
}

bool plain_reads_as_value(std::string_view text) {
    if (classify_plain(text).type != PlainType::Text) return true;
    // "Null" and "NULL" are text to classify_plain but values to other readers.
    return text == "Null" || text == "NULL" || other_readers_take_as_int(text);
}

}  // namespace ruvo::yaml
