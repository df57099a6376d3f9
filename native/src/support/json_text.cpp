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

// A block of this size is written out at once; pieces this long go out as they are.
constexpr size_t kOutBlock = size_t{64} << 10;

}  // namespace

// A word at a time, as long texts are mostly bytes written as they are.
size_t next_growing(std::string_view text, size_t pos) {
    for (std::uint64_t word; text.size() - pos >= sizeof word; pos += sizeof word) {
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (word_grows(word)) break;
    }
    while (pos < text.size() && kEscapeGrowth[static_cast<unsigned char>(text[pos])] == 0) ++pos;
    return pos;
}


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

}  // namespace ruvo
