#include "support/os_error.hpp"

#include <string.h>

namespace ruvo {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    std::string text = description ? description : "Unknown error";
    text += " (os error ";
    text += std::to_string(error_number);
    text += ")";
    return text;
}

}  // namespace ruvo
