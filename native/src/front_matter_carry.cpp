// Carrying the foreign entries of an article's old front matter through a save.
//
// The writer's site depends on keys this program does not edit (weight, aliases,
// menus, ...). Each such entry is carried as the very lines it had, so that its
// comments and quoting survive; an entry whose lines mean something else on their
// own (an alias of an anchor that is not re-written, an indented mapping) is
// written afresh from its value. Whatever is carried, the result is checked to
// read back to the same nine fields as the plain rendering before it is used.
#include "front_matter_carry.hpp"

#include <array>
#include <variant>
#include <vector>

#include "content_file.hpp"
#include "content_render.hpp"
#include "files.hpp"
#include "utf8.hpp"
#include "yaml_nodes.hpp"

namespace ruvo {
namespace {

constexpr std::array<std::string_view, 9> kOwnKeys = {"title",      "slug", "date",      "draft", "author",
                                                      "categories", "tags", "referensi", "thumb"};

bool is_own_key(const std::optional<std::string>& key) {
    if (!key) return false;
    for (std::string_view own : kOwnKeys) {
        if (*key == own) return true;
    }
    return false;
}

// Turns ascending character indices of one text into byte offsets in one pass.
class CharCursor {
public:
    explicit CharCursor(std::string_view text) : text_(text) {}
    size_t byte_of(size_t char_index) {
        while (chars_ < char_index && bytes_ < text_.size()) {
            next_code_point(text_, bytes_);
            ++chars_;
        }
        return bytes_;
    }

private:
    std::string_view text_;
    size_t chars_ = 0;
    size_t bytes_ = 0;
};

size_t line_start(std::string_view text, size_t offset) {
    if (offset == 0) return 0;
    const size_t newline = text.rfind('\n', offset - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

size_t next_line_start(std::string_view text, size_t offset) {
    const size_t newline = text.find('\n', offset);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

bool is_blank_or_comment(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

bool is_document_marker(std::string_view line) {
    if (line.substr(0, 3) != "---" && line.substr(0, 3) != "...") return false;
    return line.size() == 3 || line[3] == ' ' || line[3] == '\t';
}

// One carried entry: either its original lines or a text written from its value.
struct Carried {
    std::string text;
};

// Whether `text` alone is one block mapping at the left margin holding exactly one
// entry with the given key: then its lines mean the same wherever they stand.
bool stands_alone(std::string_view text, const yaml::Node& key) {
    auto parsed = yaml::read_stream(text);
    const auto* stream = std::get_if<yaml::Stream>(&parsed);
    if (stream == nullptr || stream->documents.size() != 1) return false;
    const yaml::Document& doc = stream->documents.front();
    if (doc.explicit_start || doc.explicit_end) return false;
    const yaml::Node& root = *doc.root;
    if (root.kind != yaml::Kind::Mapping || root.flow || root.start.column != 0) return false;
    if (root.entries.size() != 1) return false;
    return yaml::same_value(*root.entries.front().key, key);
}

// ---- Writing a node afresh from its value. ----

class Emitter {
public:
    explicit Emitter(size_t limit) : limit_(limit) {}

    // Writes "key: value" lines at the left margin; false when the value is too
    // deep or too large to write.
    bool entry(const yaml::Node& key, const yaml::Node& value) {
        mapping_entry(key, value, 0, 0);
        return ok_;
    }
    std::string take() { return std::move(out_); }

private:
    static constexpr int kMaxDepth = 200;

    bool check(int depth) {
        if (depth > kMaxDepth || out_.size() > limit_) ok_ = false;
        return ok_;
    }

    void spaces(int count) { out_.append(static_cast<size_t>(count), ' '); }

    // A scalar on one line, typed as the original: a text keeps quoting where
    // plain would read as something else.
    std::string inline_scalar(const yaml::Node& node) {
        const yaml::Scalar value = yaml::scalar_value(node);
        std::string text;
        if (std::holds_alternative<yaml::Null>(value)) {
            text = "null";
        } else if (const bool* flag = std::get_if<bool>(&value)) {
            text = *flag ? "true" : "false";
        } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
            text = std::to_string(*number);
        } else if (const yaml::Float* real = std::get_if<yaml::Float>(&value)) {
            if (!std::holds_alternative<yaml::Float>(yaml::resolve_plain(real->text))) text = "!!float ";
            text += real->text;
        } else {
            const std::string& s = std::get<std::string>(value);
            TextStyle style = choose_text_style(s);
            if (style == TextStyle::Literal) style = TextStyle::DoubleQuoted;
            append_quoted_or_plain(text, s, style);
        }
        return text;
    }

    // What follows "key:", "-" or "?" for a node held by a collection at `indent`.
    void after_indicator(const yaml::Node& node, int indent, int depth) {
        if (!check(depth)) return;
        switch (node.kind) {
            case yaml::Kind::Scalar: {
                const yaml::Scalar value = yaml::scalar_value(node);
                if (const std::string* text = std::get_if<std::string>(&value)) {
                    append_text_value(out_, *text, indent);
                } else {
                    out_ += ' ';
                    out_ += inline_scalar(node);
                    out_ += '\n';
                }
                return;
            }
            case yaml::Kind::Sequence:
                if (node.items.empty()) {
                    out_ += " []\n";
                    return;
                }
                out_ += '\n';
                for (const yaml::Node* item : node.items) {
                    if (!check(depth)) return;
                    spaces(indent + 2);
                    out_ += '-';
                    after_indicator(*item, indent + 2, depth + 1);
                }
                return;
            case yaml::Kind::Mapping:
                if (node.entries.empty()) {
                    out_ += " {}\n";
                    return;
                }
                out_ += '\n';
                for (const yaml::Entry& e : node.entries) {
                    if (!check(depth)) return;
                    mapping_entry(*e.key, *e.value, indent + 2, depth + 1);
                }
                return;
        }
    }

    void mapping_entry(const yaml::Node& key, const yaml::Node& value, int indent, int depth) {
        if (!check(depth)) return;
        spaces(indent);
        // A simple key must stay on one line and within the reader's 1024 characters.
        if (key.kind == yaml::Kind::Scalar) {
            std::string text = inline_scalar(key);
            if (text.size() < 1000) {
                out_ += text;
                out_ += ':';
                after_indicator(value, indent, depth);
                return;
            }
        }
        out_ += '?';
        after_indicator(key, indent, depth);
        spaces(indent);
        out_ += ':';
        after_indicator(value, indent, depth);
    }

    size_t limit_;
    std::string out_;
    bool ok_ = true;
};

// The foreign entries of the old front matter, in file order; none when the
// front matter is not a well-formed block mapping.
std::optional<std::vector<Carried>> foreign_entries(std::string_view fm) {
    auto parsed = yaml::read_stream(fm);
    const auto* stream = std::get_if<yaml::Stream>(&parsed);
    if (stream == nullptr || stream->documents.empty()) return std::nullopt;
    const yaml::Node& root = *stream->documents.front().root;
    if (root.kind != yaml::Kind::Mapping || root.flow) return std::nullopt;

    const std::vector<yaml::Entry>& entries = root.entries;
    // Where each entry's lines begin: its key's line, widened upwards over the
    // comment and blank lines directly above it, but never into the lines of
    // the value before it.
    std::vector<size_t> starts(entries.size());
    CharCursor cursor(fm);
    size_t bound = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t start = line_start(fm, cursor.byte_of(entries[i].key_start.index));
        if (start < bound) start = bound;
        while (start > bound) {
            const size_t above = line_start(fm, start - 1);
            if (!is_blank_or_comment(fm.substr(above, start - 1 - above))) break;
            start = above;
        }
        starts[i] = start;
        const size_t value_end = cursor.byte_of(entries[i].value_end.index);
        bound = (value_end == line_start(fm, value_end)) ? value_end : next_line_start(fm, value_end);
    }
    // The last entry reaches to the end of the first document.
    size_t end = fm.size();
    if (!entries.empty()) {
        for (size_t pos = next_line_start(fm, starts.back()); pos < fm.size(); pos = next_line_start(fm, pos)) {
            const size_t stop = fm.find('\n', pos);
            if (is_document_marker(fm.substr(pos, stop == std::string_view::npos ? std::string_view::npos
                                                                                   : stop - pos))) {
                end = pos;
                break;
            }
        }
    }

    std::vector<Carried> carried;
    const size_t limit = std::max<size_t>(size_t{1} << 20, fm.size() * 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (is_own_key(yaml::key_text(*entries[i].key))) continue;
        const size_t stop = i + 1 < entries.size() ? starts[i + 1] : end;
        std::string text(fm.substr(starts[i], stop - starts[i]));
        if (text.empty() || text.back() != '\n') text += '\n';
        if (!stands_alone(text, *entries[i].key)) {
            Emitter emitter(limit);
            if (!emitter.entry(*entries[i].key, *entries[i].value)) continue;
            text = emitter.take();
            // Dropped rather than written when even the fresh text does not hold.
            if (!stands_alone(text, *entries[i].key)) continue;
        }
        carried.push_back({std::move(text)});
    }
    return carried;
}

// The nine fields as the reader gives them back from a file's head.
std::optional<FrontMatter> read_back(std::string_view head) {
    const SplitFile split = split_front_matter(head);
    if (!split.front_matter) return std::nullopt;
    auto parsed = parse_front_matter(*split.front_matter);
    if (!parsed || !parsed->has_value()) return std::nullopt;
    return **parsed;
}

}  // namespace

std::optional<std::string> render_over(std::string_view old_text, const FrontMatter& front_matter,
                                       std::string_view body) {
    const SplitFile old_split = split_front_matter(old_text);
    if (!old_split.front_matter) return std::nullopt;
    std::optional<std::vector<Carried>> carried = foreign_entries(*old_split.front_matter);
    if (!carried || carried->empty()) return std::nullopt;

    const FrontMatterYaml own = render_front_matter_yaml(front_matter);
    std::string yaml = own.text;
    for (const Carried& entry : *carried) yaml += entry.text;

    std::string head = "---\n" + yaml;
    // The splitter trims the end of the front matter: when that would take more
    // than the last line feed, a document end line protects the last entry.
    const std::string_view untrimmed = std::string_view(yaml).substr(0, yaml.size() - 1);
    const SplitFile trial = split_front_matter(head + "---\n");
    if (own.ends_with_keep || !trial.front_matter || *trial.front_matter != untrimmed) head += "...\n";
    head += "---\n\n";

    // The plain rendering is what the nine fields must read back as.
    std::string plain = "---\n" + own.text + (own.ends_with_keep ? "...\n" : "") + "---\n\n";
    const std::optional<FrontMatter> expected = read_back(plain);
    const std::optional<FrontMatter> actual = read_back(head);
    if (!actual || actual != expected) return std::nullopt;

    head.append(body);
    return head;
}

std::string carry_foreign_entries(const std::string& path, const FrontMatter& front_matter, std::string_view body,
                                  std::string rendered) {
    // Only a regular file has an old text; a device or a pipe is never read.
    if (!is_regular_file(path)) return rendered;
    Result<std::string> old_text = read_text_file(path);
    if (!old_text) return rendered;
    std::optional<std::string> combined = render_over(*old_text, front_matter, body);
    return combined ? std::move(*combined) : std::move(rendered);
}

}  // namespace ruvo
