#pragma once
// Keeping what a writer's site needs from an article's old front matter when the
// article is saved: the entries beyond the nine keys this program edits.
#include <optional>
#include <string>
#include <string_view>

#include "content/record.hpp"

namespace ruvo {

// The start of the file (through the empty line the body follows) that saves
// `front_matter` over a file that held `old_text`: the nine keys as the writer
// renders them, then every top-level entry of the old front matter whose key is
// not one of the nine, in its original order and as its original text
// (re-written from its value when that text cannot stand on its own). None when
// the old text has no such entry, or its front matter is not a well-formed block
// mapping; the plain rendering then applies. The answer always reads back to the
// nine fields of the plain rendering.
std::optional<std::string> render_head_over(std::string_view old_text, const FrontMatter& front_matter);
// That start followed by `body`: the whole file.
std::optional<std::string> render_over(std::string_view old_text, const FrontMatter& front_matter,
                                       std::string_view body);

// render_head_over for the file at `path` when it is a readable regular file
// whose text up to the end of its front matter is UTF-8; otherwise, or when there
// is nothing to carry, `rendered_head`.
std::string carry_foreign_entries(const std::string& path, const FrontMatter& front_matter, std::string rendered_head);

}  // namespace ruvo
