// Any bytes through splitting and reading: no crash, no hang, and always one of
// the three outcomes with one of the known failure texts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/content_file.hpp"

namespace {

// Equal texts count only when they match one of the fixed type or missing-field texts exactly; any
// other text must be a "Deserialize error: " that names a byte, a line and a column.
bool is_known_failure(const std::string& text) {
    for (const char* fixed : {"Type error, expected: hash map", "Type error, expected: string",
                              "Type error, expected: boolean", "Type error, expected: array",
                              "Deserialize error: missing field `title`", "Deserialize error: missing field `date`",
                              "Deserialize error: missing field `draft`"}) {
        if (text == fixed) return true;
    }
    return text.starts_with("Deserialize error: ") && text.find(" at byte ") != std::string::npos &&
           text.find(" line ") != std::string::npos && text.find(" column ") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ruvo::SplitFile split = ruvo::split_front_matter(text);
    // Input in which the split finds no front matter has nothing to read and passes at once.
    if (!split.front_matter) return 0;
    // Any front matter the split finds must be non-empty, and the body after it must not begin
    // with a newline; abort makes the fuzzer keep the input.
    if (split.front_matter->empty() || split.body.starts_with('\n')) std::abort();
    auto result = ruvo::parse_front_matter(*split.front_matter);
    // Failing to read is allowed, but only with one of the known texts.
    if (!result.ok() && !is_known_failure(result.error())) std::abort();
    return 0;
}
