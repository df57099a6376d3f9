#pragma once
// The article file: YAML front matter between "---" lines, then the Markdown body.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "content/record.hpp"
#include "support/result.hpp"

namespace ruvo {

struct SplitFile {
    std::optional<std::string> front_matter;  // absent: the file has none
    std::string body;
};
SplitFile split_front_matter(std::string_view text);
// The same split of a text the caller gives up: the body is that text itself,
// shortened where it lies, so that a long article is not copied.
SplitFile split_owned_front_matter(std::string text);
// A line that opens or closes the front matter: "---" and nothing after it but
// white space (the line's own line feed not included).
bool is_front_matter_delimiter(std::string_view line);

// Absent when the YAML holds no document or its first document is null.
Result<std::optional<FrontMatter>> parse_front_matter(std::string_view front_matter_text);

}  // namespace ruvo
