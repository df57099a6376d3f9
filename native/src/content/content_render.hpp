#pragma once
// The pieces of the article writer that the carrying of foreign front-matter
// entries reuses: a text value in the style the reader types back as that text.
#include <string>
#include <string_view>

#include "content/record.hpp"
#include "support/result.hpp"

namespace ruvo {

enum class TextStyle { Plain, SingleQuoted, DoubleQuoted, Literal };

// The style a text value is written in.
TextStyle choose_text_style(std::string_view text);

// True when the text may stand plain in block context and reads back unchanged
// (ignoring its typing: see yaml::plain_reads_as_value).
bool plain_allowed(std::string_view text);

// Appends one scalar written in `style` on a single line (not Literal).
void append_quoted_or_plain(std::string& out, std::string_view text, TextStyle style);

// Appends what follows "key:" or "-" for a text: a space and the value, ending
// with a line feed. `parent_indent` is the column of the innermost block
// collection holding the value; literal lines go two columns further in.
// Answers true when a literal block with the keep indicator was written.
bool append_text_value(std::string& out, std::string_view text, int parent_indent);

// The block mapping of the nine keys, every line ending with a line feed, without
// the closing "..." line; `ends_with_keep` tells whether it is needed.
struct FrontMatterYaml {
    std::string text;
    bool ends_with_keep = false;
};
FrontMatterYaml render_front_matter_yaml(const FrontMatter& front_matter);

// A file head around front-matter YAML whose lines all end with a line feed:
// "---", the YAML, a "..." line when `document_end` asks for one, "---" and an
// empty line.
std::string front_matter_head(std::string_view yaml, bool document_end);

// The start of the file, through the empty line that the body follows.
Result<std::string> render_content_head(const FrontMatter& front_matter);
// The whole file: the head, then the body.
Result<std::string> render_content_file(const FrontMatter& front_matter, std::string_view body);

}  // namespace ruvo
