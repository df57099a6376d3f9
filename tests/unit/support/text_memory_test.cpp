#include "support/text_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

// Room made by reserve_text, small and of several megabytes (where the kernel is
// advised to use huge pages): the text stays what it was, and the text can grow to
// the asked size, and a long one by its closing bytes beyond, without moving.
TEST(TextMemory, RoomIsMadeAndTheTextKept) {
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        size_t held;
        size_t capacity;
    };
    const std::vector<Case> cases = {
        {0, 0},           {0, 10},          {5, 100},      {100, 4 * kMiB - 1}, {0, 4 * kMiB},
        {100, 4 * kMiB},  {kMiB, 8 * kMiB}, {3, 17 * kMiB},
    };
    for (const Case& c : cases) {
        std::string text(c.held, 'h');
        for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
        const std::string before = text;
        reserve_text(text, c.capacity);
        EXPECT_EQ(text, before) << c.capacity;
        EXPECT_GE(text.capacity(), c.capacity);
        const char* const data = text.data();
        const size_t closing = c.capacity >= 4 * kMiB ? 2 : 0;
        text.append(c.capacity > c.held ? c.capacity - c.held : 0, 'x');
        text.append(closing, '}');
        EXPECT_EQ(text.data(), data) << "the text moved growing to " << c.capacity;
    }
}

TEST(TextMemory, EnoughRoomIsLeftAsItIs) {
    std::string text = "kept";
    text.reserve(1000);
    const size_t capacity = text.capacity();
    const char* const data = text.data();
    for (size_t asked : {size_t{0}, size_t{4}, size_t{999}, capacity}) {
        reserve_text(text, asked);
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(text.capacity(), capacity) << asked;
        EXPECT_EQ(text.data(), data) << asked;
    }
}

}  // namespace
}  // namespace ruvo
