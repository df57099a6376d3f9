#pragma once
// Writing JSON: the exact texts the bridge writes, and where they go. Reading
// JSON fast is in support/json_read.hpp, describing values for error texts in
// support/json_describe.hpp.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

using Json = nlohmann::json;

// Where JSON text goes: kept whole in a string, or gathered in a block that is
// written to a descriptor whenever it fills, so that a long answer is never
// held whole. Long pieces go out from where they lie.
class JsonOut {
public:
    explicit JsonOut(std::string& text) : text_(&text) {}
    JsonOut(int fd, std::string& block) : text_(&block), fd_(fd) {}
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void append(const char* data, size_t size);
    JsonOut& operator+=(std::string_view piece) {
        append(piece.data(), piece.size());
        return *this;
    }
    JsonOut& operator+=(char c) { return *this += std::string_view(&c, 1); }
    bool keeps_whole() const { return fd_ < 0; }
    // Room for `size` more bytes of a text kept whole.
    void reserve_more(size_t size);
    // Writes out what is gathered; the OS error text of the first write that
    // failed (what came after it was dropped).
    Status finish();

private:
    void pass_on(std::string_view piece);

    std::string* text_;
    int fd_ = -1;
    int failed_with_ = 0;  // the error number of the first failed write
};

// A JSON string literal: `"` and `\` escaped, \b \f \n \r \t, other controls as
// \u00xx (lower-case hex), everything else (also "/" and non-ASCII) unchanged.
void append_json_string(JsonOut& out, std::string_view text);
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);
// The first byte from `pos` on that a JSON string literal escapes (below a
// space, a quote or a backslash), or the end of the text.
size_t next_growing(std::string_view text, size_t pos);
// An array of such literals, comma-separated without spaces: ["a","b"].
void append_json_string_list(JsonOut& out, const std::vector<std::string>& list);

}  // namespace ruvo
