// The exact texts of answers: JSON strings and where they go.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "support/json_text.hpp"
#include "support/os_error.hpp"

namespace ruvo {
namespace {

TEST(JsonString, EscapesOnlyWhatJsonNeeds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"/ ~ \x7f", "\"/ ~ \x7f\""},
        {"é 日本 😀 \u2028", "\"é 日本 😀 \u2028\""},
        {"'", R"("'")"},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(json_string(text), json);
        std::string appended = "x";
        append_json_string(appended, text);
        EXPECT_EQ(appended, "x" + json);
        // What is written reads back as the same text.
        EXPECT_EQ(Json::parse(json).get<std::string>(), text);
    }
}

// Written to a descriptor, the text arrives whole and in order, long runs and
// short pieces alike; a write that fails is told at the end.
TEST(JsonOut, PassesTheTextOnToADescriptor) {
    std::string text(200000, 'x');
    text[5] = '\n';
    text[100000] = '"';
    text += std::string(70000, '\x01');
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string block;
    JsonOut out(::fileno(file), block);
    out += '[';
    append_json_string(out, text);
    out += ',';
    append_json_string(out, "short");
    out += ']';
    EXPECT_TRUE(out.finish().ok());
    std::string written(1 << 20, '\0');
    ::lseek(::fileno(file), 0, SEEK_SET);
    written.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(::fileno(file), written.data(), written.size()))));
    std::fclose(file);
    EXPECT_EQ(written, "[" + json_string(text) + ",\"short\"]");

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    std::string full_block;
    JsonOut failing(full, full_block);
    append_json_string(failing, text);
    const Status failed = failing.finish();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), os_error_text(ENOSPC));
    ::close(full);
}

}  // namespace
}  // namespace ruvo
