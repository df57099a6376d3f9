#pragma once
// The records of one article as they cross the bridge.
#include <optional>
#include <string>
#include <vector>

#include "support/json_text.hpp"
#include "support/result.hpp"

namespace ruvo {

// Fields in declaration order; that order is used by every writer and reader.
struct FrontMatter {
    std::string title;
    std::optional<std::string> slug;
    std::string date;
    bool draft = false;
    std::optional<std::string> author;
    std::optional<std::vector<std::string>> categories;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<std::string>> referensi;
    std::optional<std::string> thumb;

    bool operator==(const FrontMatter&) const = default;
};

struct KontenMarkdown {
    FrontMatter frontMatter;
    std::string konten;

    bool operator==(const KontenMarkdown&) const = default;
};

// Compact JSON, all keys always written, absent fields as null.
void append_json(std::string& out, const FrontMatter& record);
void append_json(std::string& out, const KontenMarkdown& record);

// Readers of the parsed JSON value; the error is the reason text that ends the
// argument rejection.
Result<FrontMatter> read_front_matter(const Json& value);
Result<KontenMarkdown> read_konten_markdown(const Json& value);
// The same reading of a value the caller gives up: the body text moves into the
// record instead of being copied.
Result<KontenMarkdown> take_konten_markdown(Json&& value);

}  // namespace ruvo
