// The writer of article files. Every text is written in the one style that the
// reader of this program types back as that same text, so a save never turns a
// writer's title into a number, a boolean or a broken file.
#include "content/content_render.hpp"

#include <array>
#include <optional>
#include <vector>

#include "content/yaml_scalars.hpp"
#include "support/utf8.hpp"
#include "support/text_rules.hpp"

namespace ruvo {
namespace {

bool is_printable(char32_t c) {
    return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Separators that YAML readers treat as line breaks inside flow and block
// scalars: written anywhere but escaped, they fold or end an indented line.
bool is_unicode_line_separator(char32_t c) { return c == 0x2028 || c == 0x2029; }

bool is_blank_or_end(std::string_view text, size_t i) {
    if (i >= text.size()) return true;
    if (text[i] == ' ' || text[i] == '\t') return true;
    size_t pos = i;
    return yaml::is_line_break(next_code_point(text, pos));
}

struct TextScan {
    bool has_line_feed = false;
    bool has_non_printable = false;
    bool has_separator = false;
    bool space_before_break = false;
};

TextScan scan_text(std::string_view text) {
    TextScan scan;
    size_t pos = 0;
    char32_t previous = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        const bool is_break = yaml::is_line_break(c);
        if (c == '\n') scan.has_line_feed = true;
        if (!is_printable(c)) scan.has_non_printable = true;
        if (is_unicode_line_separator(c)) scan.has_separator = true;
        if (is_break && previous == ' ') scan.space_before_break = true;
        previous = c;
    }
    return scan;
}

void append_hex(std::string& out, char32_t value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void append_double_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        switch (c) {
            case 0x00: out += "\\0"; continue;
            case 0x07: out += "\\a"; continue;
            case 0x08: out += "\\b"; continue;
            case 0x09: out += "\\t"; continue;
            case 0x0A: out += "\\n"; continue;
            case 0x0B: out += "\\v"; continue;
            case 0x0C: out += "\\f"; continue;
            case 0x0D: out += "\\r"; continue;
            case 0x1B: out += "\\e"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 0x85: out += "\\N"; continue;
            case 0x2028: out += "\\L"; continue;
            case 0x2029: out += "\\P"; continue;
            default: break;
        }
        if (is_printable(c)) {
            out.append(text.substr(start, pos - start));
        } else if (c < 0x100) {
            out += "\\x";
            append_hex(out, c, 2);
        } else if (c < 0x10000) {
            out += "\\u";
            append_hex(out, c, 4);
        } else {
            out += "\\U";
            append_hex(out, c, 8);
        }
    }
    out += '"';
}

void append_single_quoted(std::string& out, std::string_view text) {
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

void append_spaces(std::string& out, int count) { out.append(static_cast<size_t>(count), ' '); }

// Answers true when the keep indicator was used.
bool append_literal_block(std::string& out, std::string_view text, int parent_indent) {
    out += " |";
    if (text.front() == ' ' || text.front() == '\n') out += '2';
    bool keep = false;
    std::string_view content = text;
    if (text.back() != '\n') {
        out += '-';
    } else {
        content.remove_suffix(1);
        if (text.size() == 1 || text[text.size() - 2] == '\n') {
            out += '+';
            keep = true;
        }
    }
    out += '\n';
    // A text of a single line break is one empty line.
    size_t start = 0;
    for (;;) {
        const size_t end = content.find('\n', start);
        const std::string_view line = content.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty()) {
            append_spaces(out, parent_indent + 2);
            out.append(line);
        }
        out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return keep;
}

// Appends "key:" and the value of one front-matter field; `keep` tells whether
// the last literal block written used the keep indicator.
void append_field(std::string& out, std::string_view key, const std::string& value, bool& keep) {
    out += key;
    out += ':';
    const bool literal = choose_text_style(value) == TextStyle::Literal;
    const bool used_keep = append_text_value(out, value, 0);
    if (literal) keep = used_keep;
}

void append_field(std::string& out, std::string_view key, bool value, bool&) {
    out += key;
    out += value ? ": true\n" : ": false\n";
}

void append_field(std::string& out, std::string_view key, const std::optional<std::string>& value, bool& keep) {
    if (value) return append_field(out, key, *value, keep);
    out += key;
    out += ": null\n";
}

void append_field(std::string& out, std::string_view key, const std::optional<std::vector<std::string>>& list,
                  bool& keep) {
    out += key;
    out += ':';
    if (!list) {
        out += " null\n";
        return;
    }
    if (list->empty()) {
        out += " []\n";
        return;
    }
    out += '\n';
    for (const std::string& item : *list) {
        out += '-';
        const bool literal = choose_text_style(item) == TextStyle::Literal;
        const bool used_keep = append_text_value(out, item, 0);
        if (literal) keep = used_keep;
    }
}

}  // namespace

bool plain_allowed(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == ' ' || text.back() == ' ') return false;
    // Other white space at the end (a no-break space too) goes when the splitter trims
    // the last value. What is left must still read as this text: "-" alone opens
    // a sequence and "true" is no text, so such a text is quoted, which keeps it whole.
    const std::string_view trimmed = trim_white_space_end(text);
    if (trimmed.size() != text.size() && !trimmed.empty() &&
        (!plain_allowed(trimmed) || yaml::plain_reads_as_value(trimmed))) {
        return false;
    }
    const TextScan scan = scan_text(text);
    if (scan.has_non_printable || scan.has_line_feed || scan.has_separator) return false;
    static constexpr std::string_view kIndicators = "#,[]{}&*!|>'\"%@`";
    if (kIndicators.find(text.front()) != std::string_view::npos) return false;
    if ((text.front() == '-' || text.front() == '?' || text.front() == ':') && is_blank_or_end(text, 1)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && is_blank_or_end(text, i + 1)) return false;
        if (text[i] == '#' && i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) return false;
    }
    return !text.starts_with("---") && !text.starts_with("...");
}

TextStyle choose_text_style(std::string_view text) {
    const TextScan scan = scan_text(text);
    // Unicode line separators end a line for the reader but not for the splitter;
    // only escapes carry them safely, whatever else the text holds.
    if (scan.has_separator) return TextStyle::DoubleQuoted;
    if (scan.has_line_feed) {
        if (text.back() == ' ' || scan.space_before_break || scan.has_non_printable) return TextStyle::DoubleQuoted;
        return TextStyle::Literal;
    }
    if (yaml::plain_reads_as_value(text)) return TextStyle::SingleQuoted;
    if (plain_allowed(text)) return TextStyle::Plain;
    return scan.has_non_printable ? TextStyle::DoubleQuoted : TextStyle::SingleQuoted;
}

void append_quoted_or_plain(std::string& out, std::string_view text, TextStyle style) {
    switch (style) {
        case TextStyle::Plain: out.append(text); break;
        case TextStyle::SingleQuoted: append_single_quoted(out, text); break;
        case TextStyle::DoubleQuoted:
        case TextStyle::Literal: append_double_quoted(out, text); break;
    }
}

bool append_text_value(std::string& out, std::string_view text, int parent_indent) {
    const TextStyle style = choose_text_style(text);
    if (style == TextStyle::Literal) return append_literal_block(out, text, parent_indent);
    out += ' ';
    append_quoted_or_plain(out, text, style);
    out += '\n';
    return false;
}

FrontMatterYaml render_front_matter_yaml(const FrontMatter& fm) {
    FrontMatterYaml yaml;
    std::string& out = yaml.text;
    bool keep = false;
    for (const FrontMatterField& field : kFrontMatterFields) {
        std::visit([&](auto member) { append_field(out, field.name, fm.*member, keep); }, field.member);
    }
    yaml.ends_with_keep = keep;
    return yaml;
}

std::string front_matter_head(std::string_view yaml, bool document_end) {
    std::string head;
    head.reserve(yaml.size() + 16);
    head += "---\n";
    head += yaml;
    if (document_end) head += "...\n";
    head += "---\n\n";
    return head;
}

Result<std::string> render_content_head(const FrontMatter& front_matter) {
    const FrontMatterYaml yaml = render_front_matter_yaml(front_matter);
    // The splitter trims the end of the front matter; a document end line keeps
    // the trailing line breaks of a last kept literal block inside it.
    return front_matter_head(yaml.text, yaml.ends_with_keep);
}

Result<std::string> render_content_file(const FrontMatter& front_matter, std::string_view body) {
    Result<std::string> file = render_content_head(front_matter);
    if (file) file->append(body);
    return file;
}

}  // namespace ruvo
