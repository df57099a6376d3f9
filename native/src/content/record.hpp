#pragma once
// The records of one article as they cross the bridge.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json_text.hpp"
#include "support/result.hpp"

namespace ruvo {

// The nine fields of an article's front matter; kFrontMatterFields below is their table.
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

// One front-matter key and the member it fills. Its kind is the member's type:
// text, flag, optional text or optional list of texts; a field is required
// unless its member is optional.
struct FrontMatterField {
    using Member = std::variant<std::string FrontMatter::*, bool FrontMatter::*, std::optional<std::string> FrontMatter::*,
                                std::optional<std::vector<std::string>> FrontMatter::*>;
    enum Kind { Text, Flag, OptionalText, OptionalList };  // the alternatives of Member, in order

    std::string_view name;
    Member member;

    constexpr Kind kind() const { return static_cast<Kind>(member.index()); }
    constexpr bool required() const { return kind() == Text || kind() == Flag; }
};

// The nine keys in declaration order, the order of the writers, of the array form
// and of the report of missing fields: the one table that every reader and
// writer of the front matter follows.
inline constexpr std::array<FrontMatterField, 9> kFrontMatterFields{{
    {"title", &FrontMatter::title},
    {"slug", &FrontMatter::slug},
    {"date", &FrontMatter::date},
    {"draft", &FrontMatter::draft},
    {"author", &FrontMatter::author},
    {"categories", &FrontMatter::categories},
    {"tags", &FrontMatter::tags},
    {"referensi", &FrontMatter::referensi},
    {"thumb", &FrontMatter::thumb},
}};

// The position in kFrontMatterFields of the field with this key; none for any other key.
constexpr std::optional<size_t> front_matter_field(std::string_view key) {
    for (size_t i = 0; i < kFrontMatterFields.size(); ++i) {
        if (kFrontMatterFields[i].name == key) return i;
    }
    return std::nullopt;
}

// "missing field `key`": the reason both readers of a record give for a key it needs.
std::string missing_field(std::string_view key);
// That reason for the first required field of the table (in table order) that
// `present` does not mark; none when every required field is present.
std::optional<std::string> first_missing_field(const std::array<bool, kFrontMatterFields.size()>& present);

struct KontenMarkdown {
    FrontMatter frontMatter;
    std::string konten;

    bool operator==(const KontenMarkdown&) const = default;
};

// Compact JSON, all keys always written, absent fields as null.
void append_json(JsonOut& out, const FrontMatter& record);
void append_json(JsonOut& out, const KontenMarkdown& record);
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
