#include "content/record.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace ruvo {
namespace {

void append_key(std::string& out, std::string_view key) {
    append_json_string(out, key);
    out += ':';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out += "null";
    }
}

void append_optional(std::string& out, const std::optional<std::vector<std::string>>& list) {
    if (!list) {
        out += "null";
        return;
    }
    out += '[';
    for (size_t i = 0; i < list->size(); ++i) {
        if (i) out += ',';
        append_json_string(out, (*list)[i]);
    }
    out += ']';
}

std::string invalid_length(size_t count, std::string_view expected) {
    std::string text = "invalid length ";
    text += std::to_string(count);
    text += ", expected ";
    text += expected;
    return text;
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// ---- Field readers: each takes the JSON value of one field. ----

Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<bool> read_flag(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::optional<std::string>> read_optional_text(const Json& value) {
    if (value.is_null()) return std::optional<std::string>();
    auto text = read_text(value);
    if (!text) return std::move(text).take_error();
    return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<std::vector<std::string>>> read_optional_list(const Json& value) {
    using List = std::optional<std::vector<std::string>>;
    if (value.is_null()) return List();
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const Json& item : value) {
        auto text = read_text(item);
        if (!text) return std::move(text).take_error();
        items.push_back(std::move(text).value());
    }
    return List(std::move(items));
}

// Reads one field into its slot; the slot of a required field is optional too, so
// that "read" and "missing" stay apart until the required fields are looked at.
struct FrontMatterSlots {
    std::optional<std::string> title;
    std::optional<std::string> slug;
    std::optional<std::string> date;
    std::optional<bool> draft;
    std::optional<std::string> author;
    std::optional<std::vector<std::string>> categories;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<std::string>> referensi;
    std::optional<std::string> thumb;
};

enum class Field { Title, Slug, Date, Draft, Author, Categories, Tags, Referensi, Thumb };

template <class T>
bool store(Result<T> read, T& slot, std::optional<std::string>& reason) {
    if (!read) {
        reason = read.error();
        return false;
    }
    slot = std::move(read).value();
    return true;
}

template <class T>
bool store_required(Result<T> read, std::optional<T>& slot, std::optional<std::string>& reason) {
    if (!read) {
        reason = read.error();
        return false;
    }
    slot = std::move(read).value();
    return true;
}

bool read_field(Field field, const Json& value, FrontMatterSlots& slots, std::optional<std::string>& reason) {
    switch (field) {
        case Field::Title: return store_required(read_text(value), slots.title, reason);
        case Field::Slug: return store(read_optional_text(value), slots.slug, reason);
        case Field::Date: return store_required(read_text(value), slots.date, reason);
        case Field::Draft: return store_required(read_flag(value), slots.draft, reason);
        case Field::Author: return store(read_optional_text(value), slots.author, reason);
        case Field::Categories: return store(read_optional_list(value), slots.categories, reason);
        case Field::Tags: return store(read_optional_list(value), slots.tags, reason);
        case Field::Referensi: return store(read_optional_list(value), slots.referensi, reason);
        case Field::Thumb: return store(read_optional_text(value), slots.thumb, reason);
    }
    return false;
}

struct NamedField {
    std::string_view key;
    Field field;
};

// The nine keys in ascending byte order: the order in which an object is visited.
constexpr NamedField kFieldsByKey[] = {
    {"author", Field::Author}, {"categories", Field::Categories}, {"date", Field::Date},
    {"draft", Field::Draft},   {"referensi", Field::Referensi},   {"slug", Field::Slug},
    {"tags", Field::Tags},     {"thumb", Field::Thumb},           {"title", Field::Title},
};

// Declaration order: the array form and the report of missing fields.
constexpr Field kFieldsInOrder[] = {Field::Title,      Field::Slug, Field::Date,      Field::Draft, Field::Author,
                                    Field::Categories, Field::Tags, Field::Referensi, Field::Thumb};

Result<FrontMatter> finish(FrontMatterSlots slots) {
    if (!slots.title) return fail(missing_field("title"));
    if (!slots.date) return fail(missing_field("date"));
    if (!slots.draft) return fail(missing_field("draft"));
    FrontMatter record;
    record.title = std::move(*slots.title);
    record.slug = std::move(slots.slug);
    record.date = std::move(*slots.date);
    record.draft = *slots.draft;
    record.author = std::move(slots.author);
    record.categories = std::move(slots.categories);
    record.tags = std::move(slots.tags);
    record.referensi = std::move(slots.referensi);
    record.thumb = std::move(slots.thumb);
    return record;
}

}  // namespace

void append_json(std::string& out, const FrontMatter& record) {
    out += '{';
    append_key(out, "title");
    append_json_string(out, record.title);
    out += ',';
    append_key(out, "slug");
    append_optional(out, record.slug);
    out += ',';
    append_key(out, "date");
    append_json_string(out, record.date);
    out += ',';
    append_key(out, "draft");
    out += record.draft ? "true" : "false";
    out += ',';
    append_key(out, "author");
    append_optional(out, record.author);
    out += ',';
    append_key(out, "categories");
    append_optional(out, record.categories);
    out += ',';
    append_key(out, "tags");
    append_optional(out, record.tags);
    out += ',';
    append_key(out, "referensi");
    append_optional(out, record.referensi);
    out += ',';
    append_key(out, "thumb");
    append_optional(out, record.thumb);
    out += '}';
}

void append_json(std::string& out, const KontenMarkdown& record) {
    out += '{';
    append_key(out, "frontMatter");
    append_json(out, record.frontMatter);
    out += ',';
    append_key(out, "konten");
    append_json_string(out, record.konten);
    out += '}';
}

Result<FrontMatter> read_front_matter(const Json& value) {
    FrontMatterSlots slots;
    std::optional<std::string> reason;
    if (value.is_object()) {
        // The parsed object holds each key once, so visiting the known keys in byte
        // order is the visit of the whole object with the other keys skipped.
        for (const NamedField& named : kFieldsByKey) {
            const auto found = value.find(named.key);
            if (found == value.end()) continue;
            if (!read_field(named.field, *found, slots, reason)) return fail(std::move(*reason));
        }
        return finish(std::move(slots));
    }
    if (value.is_array()) {
        constexpr size_t kWanted = std::size(kFieldsInOrder);
        const size_t present = std::min(value.size(), kWanted);
        for (size_t i = 0; i < present; ++i) {
            if (!read_field(kFieldsInOrder[i], value[i], slots, reason)) return fail(std::move(*reason));
        }
        if (value.size() < kWanted) return fail(invalid_length(value.size(), "struct FrontMatter with 9 elements"));
        if (value.size() > kWanted) return fail(invalid_length(value.size(), "fewer elements in array"));
        return finish(std::move(slots));
    }
    return fail(invalid_type(value, "struct FrontMatter"));
}

Result<KontenMarkdown> read_konten_markdown(const Json& value) {
    if (value.is_object()) {
        // "frontMatter" sorts before "konten".
        std::optional<FrontMatter> front_matter;
        std::optional<std::string> konten;
        if (const auto found = value.find("frontMatter"); found != value.end()) {
            auto read = read_front_matter(*found);
            if (!read) return std::move(read).take_error();
            front_matter = std::move(read).value();
        }
        if (const auto found = value.find("konten"); found != value.end()) {
            auto read = read_text(*found);
            if (!read) return std::move(read).take_error();
            konten = std::move(read).value();
        }
        if (!front_matter) return fail(missing_field("frontMatter"));
        if (!konten) return fail(missing_field("konten"));
        return KontenMarkdown{std::move(*front_matter), std::move(*konten)};
    }
    if (value.is_array()) {
        constexpr std::string_view kShort = "struct KontenMarkdown with 2 elements";
        if (value.empty()) return fail(invalid_length(0, kShort));
        auto front_matter = read_front_matter(value[0]);
        if (!front_matter) return std::move(front_matter).take_error();
        if (value.size() < 2) return fail(invalid_length(value.size(), kShort));
        auto konten = read_text(value[1]);
        if (!konten) return std::move(konten).take_error();
        if (value.size() > 2) return fail(invalid_length(value.size(), "fewer elements in array"));
        return KontenMarkdown{std::move(front_matter).value(), std::move(konten).value()};
    }
    return fail(invalid_type(value, "struct KontenMarkdown"));
}

Result<KontenMarkdown> take_konten_markdown(Json&& value) {
    Json* body = nullptr;
    if (value.is_object()) {
        if (const auto found = value.find("konten"); found != value.end()) body = &*found;
    } else if (value.is_array() && value.size() >= 2) {
        body = &value[1];
    }
    if (body == nullptr || !body->is_string()) return read_konten_markdown(value);
    // An empty text reads as any text does, so the reading answers the same and
    // the body joins the record uncopied.
    std::string text = std::move(body->get_ref<std::string&>());
    body->get_ref<std::string&>().clear();
    Result<KontenMarkdown> record = read_konten_markdown(value);
    if (record) record->konten = std::move(text);
    return record;
}

}  // namespace ruvo
