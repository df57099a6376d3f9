// ruvo-invoke COMMAND [ARGS_JSON|-]: runs one command in-process through the real
// command handler, as a page call would, and prints the answer the page would get.
#include <clocale>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.hpp"

int main(int argc, char** argv) {
    // Error descriptions of the C library follow the user's locale, as in the program.
    std::setlocale(LC_ALL, "");
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: ruvo-invoke COMMAND [ARGS_JSON|-]\n";
        return 2;
    }
    const std::string name = argv[1];
    std::string text = argc == 3 ? argv[2] : "{}";
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    ruvo::Json arguments;
    try {
        arguments = ruvo::Json::parse(text);
    } catch (const ruvo::Json::parse_error& error) {
        std::cerr << "ruvo-invoke: ARGS_JSON is not JSON: " << error.what() << "\n";
        return 2;
    }

    ruvo::WindowlessHandle app;
    ruvo::Reply answer;
    const bool handled = ruvo::handle_command(ruvo::CallRecord{
        name, std::move(arguments), &app, [&](ruvo::Reply reply) { answer = std::move(reply); }});
    if (!handled) {
        std::cout << ruvo::json_string("Command " + name + " not found") << "\n";
        return 3;
    }
    std::cout << answer.json << "\n";
    return answer.ok ? 0 : 1;
}
