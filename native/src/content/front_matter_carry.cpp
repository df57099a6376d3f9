// Carrying the foreign entries of an article's old front matter through a save.
//
// The writer's site depends on keys this program does not edit (weight, aliases,
// menus, ...). Each such entry is carried as the very lines it had, so that its
// comments and quoting survive; an entry whose lines mean something else on their
// own (an alias of an anchor that is not re-written, an indented mapping) is
// written afresh from its value. Whatever is carried, the result is checked to
// read back to the same nine fields as the plain rendering before it is used.
#include "content/front_matter_carry.hpp"

#include <variant>
#include <vector>

#include "content/content_file.hpp"
#include "content/content_render.hpp"
#include "content/yaml_nodes.hpp"
#include "content/yaml_scalars.hpp"
#include "support/file_read.hpp"
#include "support/site_layout.hpp"
#include "support/text_rules.hpp"
#include "support/utf8.hpp"

namespace ruvo {
namespace {

// Hugo reads front-matter keys without regard to case, so Title or DRAFT beside
// the nine would override what the writer saved: such a key is one of the nine
// and is never carried. Lower-casing is Unicode's simple mapping as Hugo applies
// it; only U+0130 and U+212A among the characters beyond ASCII become ASCII
// letters (i and k) that way, every other one stays beyond ASCII.
bool is_own_key(const std::optional<std::string>& key) {
    if (!key) return false;
    std::string lower;
    size_t pos = 0;
    while (pos < key->size() && lower.size() <= 10) {
        const char32_t c = next_code_point(*key, pos);
        if (c >= 'A' && c <= 'Z') {
            lower += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0x130) {
            lower += 'i';
        } else if (c == 0x212A) {
            lower += 'k';
        } else if (c < 0x80) {
            lower += static_cast<char>(c);
        } else {
            return false;
        }
    }
    if (pos < key->size()) return false;
    return front_matter_field(lower).has_value();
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

// One carried entry: its original lines, or a text written from its value, and
// the old key and value it must read back as.
struct Carried {
    std::string text;
    const yaml::Node* key = nullptr;
    const yaml::Node* value = nullptr;
    bool original = true;
};

struct OldEntries {
    yaml::Stream stream;  // owns the nodes the entries point to
    std::vector<Carried> entries;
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
            if (yaml::classify_plain(real->text).type != yaml::PlainType::Float) text = "!!float ";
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
std::optional<OldEntries> foreign_entries(std::string_view fm) {
    auto parsed = yaml::read_stream(fm);
    auto* stream = std::get_if<yaml::Stream>(&parsed);
    if (stream == nullptr || stream->documents.empty()) return std::nullopt;
    OldEntries old{std::move(*stream), {}};
    const yaml::Node& root = *old.stream.documents.front().root;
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

    for (size_t i = 0; i < entries.size(); ++i) {
        if (is_own_key(yaml::key_text(*entries[i].key))) continue;
        const size_t stop = i + 1 < entries.size() ? starts[i + 1] : end;
        std::string text(fm.substr(starts[i], stop - starts[i]));
        if (text.empty() || text.back() != '\n') text += '\n';
        old.entries.push_back({std::move(text), entries[i].key, entries[i].value, true});
    }
    return old;
}

// Re-writes from its value every entry whose lines do not hold on their own;
// drops one that even a fresh text cannot hold.
void make_self_contained(std::vector<Carried>& entries, size_t limit) {
    std::vector<Carried> kept;
    for (Carried& entry : entries) {
        if (!stands_alone(entry.text, *entry.key)) {
            Emitter emitter(limit);
            if (!emitter.entry(*entry.key, *entry.value)) continue;
            entry.text = emitter.take();
            entry.original = false;
            if (!stands_alone(entry.text, *entry.key)) continue;
        }
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
}

// Leaves out the lines above an entry's key that are not comments at the left
// margin: after a block scalar, indented or blank lines would become part of it.
void drop_joining_lines(Carried& entry) {
    if (!entry.original) return;
    std::string kept;
    size_t pos = 0;
    while (pos < entry.text.size()) {
        const size_t end = next_line_start(entry.text, pos);
        const std::string_view line = std::string_view(entry.text).substr(pos, end - pos);
        if (!is_blank_or_comment(line)) break;
        if (line.front() == '#') kept += line;
        pos = end;
    }
    kept.append(entry.text, pos);
    entry.text = std::move(kept);
}

// Whether the YAML of the nine keys followed by the entries reads as one block
// mapping whose entries after the nine are exactly the old ones.
bool reads_as_carried(std::string_view yaml_text, const std::vector<Carried>& entries) {
    auto parsed = yaml::read_stream(yaml_text);
    const auto* stream = std::get_if<yaml::Stream>(&parsed);
    if (stream == nullptr || stream->documents.empty()) return false;
    const yaml::Node& root = *stream->documents.front().root;
    constexpr size_t own = kFrontMatterFields.size();
    if (root.kind != yaml::Kind::Mapping || root.entries.size() != own + entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const yaml::Entry& e = root.entries[own + i];
        if (!yaml::same_value(*e.key, *entries[i].key) || !yaml::same_value(*e.value, *entries[i].value)) {
            return false;
        }
    }
    return true;
}

// The nine fields as the reader gives them back from a file's head.
std::optional<FrontMatter> read_back(std::string_view head) {
    const SplitFile split = split_front_matter(head);
    if (!split.front_matter) return std::nullopt;
    auto parsed = parse_front_matter(*split.front_matter);
    if (!parsed || !parsed->has_value()) return std::nullopt;
    return **parsed;
}

// The start of an old article up to and including the line that closes its front
// matter (the whole file when none does): all the carrying needs, without
// reading a long body. None for a file without front matter and for whatever
// the file helpers refuse to read (anything but a regular file, a start too long
// or never ending, text that is not UTF-8).
std::optional<std::string> read_old_head(const std::string& path) {
    size_t line_begin = std::string::npos;  // start of the first unexamined line after the first
    bool opens_front_matter = true;
    const auto head_end = [&](std::string_view text) -> size_t {
        if (line_begin == std::string::npos) {
            const size_t first_end = text.find('\n');
            if (first_end == std::string_view::npos) return std::string_view::npos;
            if (!is_front_matter_delimiter(text.substr(0, first_end))) {
                opens_front_matter = false;
                return 0;
            }
            line_begin = first_end + 1;
        }
        for (size_t end; (end = text.find('\n', line_begin)) != std::string_view::npos; line_begin = end + 1) {
            if (is_front_matter_delimiter(text.substr(line_begin, end - line_begin))) return end + 1;
        }
        return std::string_view::npos;
    };
    Result<std::string> head = read_text_prefix(path, kArticleSizeLimit, head_end);
    if (!head || !opens_front_matter) return std::nullopt;
    return std::move(*head);
}

}  // namespace

std::optional<std::string> render_head_over(std::string_view old_text, const FrontMatter& front_matter) {
    const SplitFile old_split = split_front_matter(old_text);
    if (!old_split.front_matter) return std::nullopt;
    std::optional<OldEntries> old = foreign_entries(*old_split.front_matter);
    if (!old || old->entries.empty()) return std::nullopt;
    const size_t limit = std::max<size_t>(size_t{1} << 20, old_split.front_matter->size() * 16);

    const FrontMatterYaml own = render_front_matter_yaml(front_matter);
    std::optional<FrontMatter> plain_fields;  // read only when needed
    // The file head for the entries as they are now, when it reads back right:
    // the carried entries as they were and the nine as the plain rendering gives them.
    const auto try_head = [&]() -> std::optional<std::string> {
        std::string yaml = own.text;
        for (const Carried& entry : old->entries) yaml += entry.text;
        if (!reads_as_carried(yaml, old->entries)) return std::nullopt;
        // The splitter trims the end of the front matter: when that would take
        // more than the last line feed, a document end line protects the last entry.
        const std::string_view untrimmed = std::string_view(yaml).substr(0, yaml.size() - 1);
        std::string head = front_matter_head(
            yaml, own.ends_with_keep || trim_white_space_end(untrimmed).size() != untrimmed.size());
        // The last of the nine may lose white space at its end in the plain rendering.
        const std::optional<FrontMatter> actual = read_back(head);
        if (!actual) return std::nullopt;
        if (*actual != front_matter) {
            if (!plain_fields) {
                plain_fields = read_back(front_matter_head(own.text, own.ends_with_keep));
            }
            if (actual != plain_fields) return std::nullopt;
        }
        return head;
    };

    // Most entries hold as they stand. Otherwise, in turn: entries that mean
    // something else alone are written afresh and lines above a key that could
    // join the value before them are left out; then every entry is written afresh;
    // and when even that does not hold, nothing is carried.
    std::optional<std::string> head = try_head();
    if (!head) {
        make_self_contained(old->entries, limit);
        for (Carried& entry : old->entries) drop_joining_lines(entry);
        if (old->entries.empty()) return std::nullopt;
        head = try_head();
    }
    if (!head) {
        for (Carried& entry : old->entries) {
            if (!entry.original) continue;
            Emitter emitter(limit);
            if (!emitter.entry(*entry.key, *entry.value)) return std::nullopt;
            entry.text = emitter.take();
            entry.original = false;
        }
        head = try_head();
    }
    return head;
}

std::optional<std::string> render_over(std::string_view old_text, const FrontMatter& front_matter,
                                       std::string_view body) {
    std::optional<std::string> file = render_head_over(old_text, front_matter);
    if (file) file->append(body);
    return file;
}

std::string carry_foreign_entries(const std::string& path, const FrontMatter& front_matter, std::string rendered_head) {
    std::optional<std::string> old_head = read_old_head(path);
    if (!old_head) return rendered_head;
    std::optional<std::string> combined = render_head_over(*old_head, front_matter);
    return combined ? std::move(*combined) : std::move(rendered_head);
}

}  // namespace ruvo
