// ruvo-invoke COMMAND [ARGS_JSON|-]: runs one command in-process through the real
// command handler, as a page call would, and prints the answer the page would get.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>

#include "commands/commands.hpp"
#include "support/json_read.hpp"
#include "support/text_memory.hpp"

namespace {

// All of standard input, in a buffer sized from the file behind it when there
// is one, so that a long article is neither read byte by byte nor regrown.
bool read_standard_input(std::string& text) {
    struct stat st;
    const size_t claimed = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    const auto grow_to = [&text](size_t size) {
        ruvo::reserve_text(text, size);
        text.resize(size);
    };
    text.clear();
    grow_to(claimed + 65536);
    size_t filled = 0;
    for (;;) {
        if (filled == text.size()) grow_to(text.size() * 2);
        const ssize_t n = ::read(STDIN_FILENO, text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    text.resize(filled);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Error descriptions of the C library follow the user's locale, as in the program.
    std::setlocale(LC_ALL, "");
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: ruvo-invoke COMMAND [ARGS_JSON|-]\n";
        return 2;
    }
    const std::string name = argv[1];
    std::string text = argc == 3 ? argv[2] : "{}";
    if (text == "-" && !read_standard_input(text)) {
        std::cerr << "ruvo-invoke: cannot read ARGS_JSON from standard input\n";
        return 2;
    }

    ruvo::Json arguments;
    try {
        arguments = ruvo::parse_json(text);
    } catch (const ruvo::Json::parse_error& error) {
        std::cerr << "ruvo-invoke: ARGS_JSON is not JSON: " << error.what() << "\n";
        return 2;
    }

    ruvo::WindowlessHandle app;
    // The answer goes out as it is encoded: a long one is never held whole.
    std::string block;
    ruvo::JsonOut out(STDOUT_FILENO, block);
    bool ok = false;
    const bool handled = ruvo::handle_command(ruvo::CallRecord{
        name, std::move(arguments), &app, [&](ruvo::Reply reply) { ok = reply.ok; }, &out});
    if (!handled) {
        std::cout << ruvo::json_string(ruvo::command_refusal(name, ruvo::kNotFound)) << "\n";
        return 3;
    }
    out += '\n';
    if (!out.finish().ok()) return 4;
    return ok ? 0 : 1;
}
