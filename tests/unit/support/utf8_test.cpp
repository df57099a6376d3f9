/*
 * Tests the UTF-8 helpers against one strict table of sequences: validation, lossy copying with
 * U+FFFD, decoding forward and backward, encoding, stepping through code points and finding a
 * character boundary before a position. The table is built once and walked twice. The first pass
 * checks each helper on the sequence alone, and the second embeds it in ASCII padding at every
 * offset around the validator's 32-byte blocks. A last test checks backward decoding and
 * boundaries at each position of a mixed string.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ruvo {
namespace {

// U+FFFD in UTF-8, which every invalid subpart turns into in the lossy copy.
const std::string kReplacement = "\xEF\xBF\xBD";

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The strict table: each sequence alone, the character it decodes to when it is
// valid, and what the lossy copy makes of it (one U+FFFD per maximal invalid subpart).
struct Sequence {
    std::string bytes;
    // Empty when the bytes are not a valid single character; this alone decides what every check
    // expects of validity.
    std::optional<char32_t> code_point;
    std::string lossy;
};

const std::vector<Sequence>& strict_table() {
    static const std::vector<Sequence> table = {
        {"a", U'a', "a"},
        {"\x7F", 0x7F, "\x7F"},
        {"\xC2\x80", 0x80, "\xC2\x80"},
        {"\xDF\xBF", 0x7FF, "\xDF\xBF"},
        {"\xE0\xA0\x80", 0x800, "\xE0\xA0\x80"},
        {"\xED\x9F\xBF", 0xD7FF, "\xED\x9F\xBF"},
        {"\xEE\x80\x80", 0xE000, "\xEE\x80\x80"},
        {"\xEF\xBF\xBF", 0xFFFF, "\xEF\xBF\xBF"},
        {"\xF0\x90\x80\x80", 0x10000, "\xF0\x90\x80\x80"},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // Overlong forms.
        {"\xC0\x80", std::nullopt, repeated(kReplacement, 2)},
        {"\xC1\xBF", std::nullopt, repeated(kReplacement, 2)},
        {"\xE0\x80\x80", std::nullopt, repeated(kReplacement, 3)},
        {"\xE0\x9F\xBF", std::nullopt, repeated(kReplacement, 3)},
        {"\xF0\x80\x80\x80", std::nullopt, repeated(kReplacement, 4)},
        {"\xF0\x8F\xBF\xBF", std::nullopt, repeated(kReplacement, 4)},
        // Surrogates.
        {"\xED\xA0\x80", std::nullopt, repeated(kReplacement, 3)},
        {"\xED\xBF\xBF", std::nullopt, repeated(kReplacement, 3)},
        // Above U+10FFFF, and lead bytes that start nothing.
        {"\xF4\x90\x80\x80", std::nullopt, repeated(kReplacement, 4)},
        {"\xF5\x80\x80\x80", std::nullopt, repeated(kReplacement, 4)},
        {"\xF8\x88\x80\x80\x80", std::nullopt, repeated(kReplacement, 5)},
        {"\xFF", std::nullopt, kReplacement},
        // Lone continuation bytes and cut sequences.
        {"\x80", std::nullopt, kReplacement},
        {"\xBF\x80", std::nullopt, repeated(kReplacement, 2)},
        {"\xC2", std::nullopt, kReplacement},
        {"\xE2\x82", std::nullopt, kReplacement},
        {"\xF0\x9F\x98", std::nullopt, kReplacement},
        {"\xC2\x41", std::nullopt, kReplacement + "A"},
        {"\xE2\x82\x41", std::nullopt, kReplacement + "A"},
    };
    return table;
}

TEST(Utf8, StrictTableOfSequences) {
    for (const Sequence& s : strict_table()) {
        EXPECT_EQ(is_valid_utf8(s.bytes), s.code_point.has_value()) << testing::PrintToString(s.bytes);
        EXPECT_EQ(utf8_lossy(s.bytes), s.lossy) << testing::PrintToString(s.bytes);
        std::string appended = "kept ";
        append_utf8_lossy(appended, s.bytes);
        EXPECT_EQ(appended, "kept " + s.lossy) << testing::PrintToString(s.bytes);
        const Utf8Char first = decode_utf8(s.bytes, 0);
        EXPECT_EQ(first.valid, s.code_point.has_value()) << testing::PrintToString(s.bytes);
        if (s.code_point) {
            EXPECT_EQ(first.code_point, *s.code_point);
            EXPECT_EQ(first.length, s.bytes.size());
            // Decoding backward from the end must find the same single character.
            const Utf8Char last = decode_utf8_before(s.bytes, s.bytes.size());
            EXPECT_TRUE(last.valid);
            EXPECT_EQ(last.code_point, *s.code_point);
            // Encoding the code point must give back exactly the table's bytes, so no overlong or
            // other form is written.
            std::string written;
            append_utf8(written, *s.code_point);
            EXPECT_EQ(written, s.bytes);
            // next_code_point moves pos past the whole sequence, which here means to its size.
            size_t pos = 0;
            EXPECT_EQ(next_code_point(s.bytes, pos), *s.code_point);
            EXPECT_EQ(pos, s.bytes.size());
        } else {
            // An invalid start still yields U+FFFD as its code point.
            EXPECT_EQ(first.code_point, 0xFFFDu);
            // No valid character ends a sequence in a byte beyond ASCII.
            if (static_cast<unsigned char>(s.bytes.back()) >= 0x80) {
                EXPECT_FALSE(decode_utf8_before(s.bytes, s.bytes.size()).valid) << testing::PrintToString(s.bytes);
            }
        }
    }
}

// The validator skips ASCII 32 bytes at a time: every sequence of the table is
// judged the same at every place around the edges of those blocks, with text
// before and after it.
TEST(Utf8, FastPathEdgesJudgeEverySequenceAlike) {
    for (const Sequence& s : strict_table()) {
        // Padding of 0 to 70 bytes puts the sequence before, across and after the edges at 32 and
        // 64. The trailing lengths end the text inside a block, at its edge and past it.
        for (size_t before = 0; before <= 70; ++before) {
            for (size_t after : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{40}}) {
                const std::string text = std::string(before, 'a') + s.bytes + std::string(after, 'b');
                EXPECT_EQ(is_valid_utf8(text), s.code_point.has_value())
                    << testing::PrintToString(s.bytes) << " after " << before << " bytes, before " << after;
            }
        }
    }
    // Plain ASCII of each size is valid, and one continuation byte after it is not, for sizes just
    // below, at and above one and two blocks. At 64 the bad byte is the only byte after two full
    // blocks.
    for (size_t size : {size_t{0}, size_t{31}, size_t{32}, size_t{33}, size_t{64}, size_t{65}}) {
        EXPECT_TRUE(is_valid_utf8(std::string(size, 'x'))) << size;
        std::string text(size + 1, 'x');
        text[size] = '\x80';
        EXPECT_FALSE(is_valid_utf8(text)) << size;
    }
}

TEST(Utf8, CharacterBeforeAnEndAndBoundaries) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    // Each pair is an end position and the character ending there. Positions inside a character,
    // such as 2 inside é at bytes 1 and 2, decode as invalid.
    const std::vector<std::pair<size_t, std::optional<char32_t>>> before = {
        {1, U'a'}, {2, std::nullopt}, {3, 0xE9}, {4, std::nullopt}, {5, std::nullopt},
        {6, 0x20AC}, {9, std::nullopt}, {10, 0x1F600}, {11, U'z'},
    };
    for (const auto& [end, expected] : before) {
        const Utf8Char c = decode_utf8_before(text, end);
        EXPECT_EQ(c.valid, expected.has_value()) << end;
        if (expected) {
            EXPECT_EQ(c.code_point, *expected) << end;
        }
    }
    // Where a cut at each place lands: never inside a character.
    const std::vector<size_t> boundary = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
    for (size_t pos = 0; pos <= text.size(); ++pos) EXPECT_EQ(utf8_boundary_before(text, pos), boundary[pos]) << pos;
    // Position 1 follows a continuation byte, so the cut moves back to 0; an empty text keeps 0.
    EXPECT_EQ(utf8_boundary_before("\x80\x80", 1), 0u);
    EXPECT_EQ(utf8_boundary_before("", 0), 0u);
}

}  // namespace
}  // namespace ruvo
