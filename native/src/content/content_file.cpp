// Reading an article file: the front matter split from the body, then read into
// a FrontMatter. The writer lives in content_render.cpp.
#include "content/content_file.hpp"

#include <cstring>
#include <array>
#include <vector>

#include "support/text_rules.hpp"
#include "content/yaml_nodes.hpp"

namespace ruvo {
namespace {

std::string joined(const std::vector<std::string_view>& lines, size_t from, size_t to) {
    size_t size = 0;
    for (size_t i = from; i < to; ++i) size += lines[i].size() + 1;
    std::string out;
    out.reserve(size);
    for (size_t i = from; i < to; ++i) {
        if (i > from) out += '\n';
        out += lines[i];
    }
    return out;
}

const std::string kDeserialize = "Deserialize error: ";
const std::string kTypeError = "Type error, expected: ";

bool is_text(const yaml::Node& node) {
    return node.kind == yaml::Kind::Scalar && std::holds_alternative<std::string>(yaml::scalar_value(node));
}
bool is_null(const yaml::Node& node) {
    return node.kind == yaml::Kind::Scalar && std::holds_alternative<yaml::Null>(yaml::scalar_value(node));
}

// Required text: `title`, `date`.
Status read_value(const yaml::Node& node, std::string& field) {
    if (!is_text(node)) return fail(kTypeError + "string");
    field = std::get<std::string>(yaml::scalar_value(node));
    return success();
}

// Optional text: `slug`, `author`, `thumb`.
Status read_value(const yaml::Node& node, std::optional<std::string>& field) {
    if (is_null(node)) {
        field.reset();
        return success();
    }
    if (!is_text(node)) return fail(kTypeError + "string");
    field = std::get<std::string>(yaml::scalar_value(node));
    return success();
}

// Optional list of texts: `categories`, `tags`, `referensi`.
Status read_value(const yaml::Node& node, std::optional<std::vector<std::string>>& field) {
    if (is_null(node)) {
        field.reset();
        return success();
    }
    if (node.kind != yaml::Kind::Sequence) return fail(kTypeError + "array");
    std::vector<std::string> items;
    items.reserve(node.items.size());
    for (const yaml::Node* item : node.items) {
        if (!is_text(*item)) return fail(kTypeError + "string");
        items.push_back(std::get<std::string>(yaml::scalar_value(*item)));
    }
    field = std::move(items);
    return success();
}

Status read_value(const yaml::Node& node, bool& field) {
    const bool typed = node.kind == yaml::Kind::Scalar;
    const yaml::Scalar value = typed ? yaml::scalar_value(node) : yaml::Scalar{};
    if (!typed || !std::holds_alternative<bool>(value)) return fail(kTypeError + "boolean");
    field = std::get<bool>(value);
    return success();
}

constexpr size_t kFieldCount = kFrontMatterFields.size();

Status read_field(size_t field, const yaml::Node& node, FrontMatter& record) {
    return std::visit([&](auto member) { return read_value(node, record.*member); }, kFrontMatterFields[field].member);
}

}  // namespace

namespace {

// The front matter of a file and where its body begins, when it has one.
struct Head {
    std::string front_matter;
    size_t body_begin = 0;
};

std::optional<Head> read_head(std::string_view text) {
    if (text.size() <= 3) return std::nullopt;
    const size_t first_break = text.find('\n');
    if (first_break == std::string_view::npos || !is_front_matter_delimiter(text.substr(0, first_break))) {
        return std::nullopt;
    }
    // Only the lines up to the closing one: the body is never cut into lines.
    std::vector<std::string_view> lines;
    for (size_t pos = first_break + 1; pos < text.size();) {
        const size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        // A carriage return stays in a last line: no line feed follows it.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (is_front_matter_delimiter(line)) {
            const std::string collected = joined(lines, 0, lines.size());
            const std::string_view front = trim_white_space(collected);
            if (front.empty()) return std::nullopt;
            return Head{std::string(front), next};
        }
        lines.push_back(line);
        pos = next;
    }
    return std::nullopt;
}

// Turns text[from..] into the body where it lies: its lines joined by line
// feeds (a carriage return before a line feed dropped), without the final line
// ending and without leading empty lines. Each byte moves once.
void make_body_in_place(std::string& text, size_t from) {
    char* const data = text.data();
    const size_t size = text.size();
    size_t out = 0;
    for (size_t pos = from; pos < size;) {
        const void* found = std::memchr(data + pos, '\n', size - pos);
        const size_t lf = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
        size_t end = lf;
        if (found && end > pos && data[end - 1] == '\r') --end;
        // An empty line before any text is a leading one: neither it nor its
        // line feed is kept.
        if (out > 0 || end > pos) {
            std::memmove(data + out, data + pos, end - pos);
            out += end - pos;
            if (found && lf + 1 < size) data[out++] = '\n';
        }
        if (!found) break;
        pos = lf + 1;
    }
    text.resize(out);
}

}  // namespace

bool is_front_matter_delimiter(std::string_view line) {
    // Most lines fail on their first bytes; the trim decides the rest.
    return line.starts_with("---") && trim_white_space_end(line) == "---";
}

SplitFile split_front_matter(std::string_view text) {
    std::optional<Head> head = read_head(text);
    if (!head) return SplitFile{};
    std::string body(text.substr(head->body_begin));
    make_body_in_place(body, 0);
    return SplitFile{std::move(head->front_matter), std::move(body)};
}

SplitFile split_owned_front_matter(std::string text) {
    std::optional<Head> head = read_head(text);
    if (!head) return SplitFile{};
    make_body_in_place(text, head->body_begin);
    return SplitFile{std::move(head->front_matter), std::move(text)};
}

Result<std::optional<FrontMatter>> parse_front_matter(std::string_view front_matter_text) {
    auto read = yaml::read_stream(front_matter_text);
    if (auto* error = std::get_if<yaml::SyntaxError>(&read)) return fail(kDeserialize + yaml::describe(*error));
    const yaml::Stream& stream = std::get<yaml::Stream>(read);
    if (stream.documents.empty()) return std::optional<FrontMatter>{};

    const yaml::Document& document = stream.documents.front();
    if (document.duplicate_key) {
        yaml::SyntaxError at{yaml::debug_form(*document.duplicate_key->key) + ": duplicated key in mapping",
                             document.duplicate_key->value_start};
        return fail(kDeserialize + yaml::describe(at));
    }
    const yaml::Node& root = *document.root;
    if (is_null(root)) return std::optional<FrontMatter>{};
    if (root.kind != yaml::Kind::Mapping) return fail(kTypeError + "hash map");

    // Keys that become the same text: the later entry wins.
    std::array<const yaml::Node*, kFieldCount> values{};
    for (const yaml::Entry& entry : root.entries) {
        const auto key = yaml::key_text(*entry.key);
        if (!key) continue;
        if (const auto field = front_matter_field(*key)) values[*field] = entry.value;
    }

    FrontMatter record;
    std::array<bool, kFieldCount> present{};
    for (size_t field = 0; field < kFieldCount; ++field) {
        if (!values[field]) continue;
        present[field] = true;
        if (Status read_status = read_field(field, *values[field], record); !read_status) {
            return std::move(read_status).take_error();
        }
    }
    if (std::optional<std::string> missing = first_missing_field(present)) return fail(kDeserialize + *missing);
    return std::optional<FrontMatter>{std::move(record)};
}

}  // namespace ruvo
