/*
 * Converts the two article records to compact JSON and reads them back from parsed JSON, taking
 * each either as an object keyed by field name or as an array in table order. Both directions are
 * driven by kFrontMatterFields: a std::visit over each field's member pointer picks the
 * append_value or read_value overload for that member's type, so one table row feeds every reader
 * and writer. Readers report the first bad value they meet, then the first missing required field
 * in table order, and ignore unknown object keys. take_konten_markdown wraps read_konten_markdown
 * so the body string is moved instead of copied.
 */
#include "content/record.hpp"

#include "support/json_describe.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ruvo {
namespace {

void append_key(JsonOut& out, std::string_view key) {
    append_json_string(out, key);
    out += ':';
}

void append_value(JsonOut& out, const std::string& text) { append_json_string(out, text); }

void append_value(JsonOut& out, bool flag) { out += flag ? "true" : "false"; }

void append_value(JsonOut& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out += "null";
    }
}

void append_value(JsonOut& out, const std::optional<std::vector<std::string>>& list) {
    if (list) {
        append_json_string_list(out, *list);
    } else {
        out += "null";
    }
}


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

// Null means the list is absent, and any other non-array fails. The first item that is not a
// string ends the read with that item's error, so ["a", 1] fails at 1.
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

// Moves a successful read into the record's member, or keeps the error text in `reason` for the
// caller. The slot is left untouched on failure.
template <class T>
bool store(Result<T> read, T& slot, std::optional<std::string>& reason) {
    if (!read) {
        reason = read.error();
        return false;
    }
    slot = std::move(read).value();
    return true;
}

// One overload per member type, so the type of the member pointer that Reading::read_field visits
// chooses the reader.
bool read_value(const Json& value, std::string& slot, std::optional<std::string>& reason) {
    return store(read_text(value), slot, reason);
}
bool read_value(const Json& value, bool& slot, std::optional<std::string>& reason) {
    return store(read_flag(value), slot, reason);
}
bool read_value(const Json& value, std::optional<std::string>& slot, std::optional<std::string>& reason) {
    return store(read_optional_text(value), slot, reason);
}
bool read_value(const Json& value, std::optional<std::vector<std::string>>& slot, std::optional<std::string>& reason) {
    return store(read_optional_list(value), slot, reason);
}

constexpr size_t kFieldCount = kFrontMatterFields.size();

// The record read so far and which fields were read, so that "read" and "missing"
// stay apart until the required fields are looked at.
struct Reading {
    FrontMatter record;
    std::array<bool, kFieldCount> seen{};

    // Marks the field seen even when its value is bad. A bad value ends the whole read anyway, so
    // the mark only counts once the value has read cleanly.
    bool read_field(size_t field, const Json& value, std::optional<std::string>& reason) {
        seen[field] = true;
        return std::visit([&](auto member) { return read_value(value, record.*member, reason); },
                          kFrontMatterFields[field].member);
    }
};

// The fields in ascending byte order of their keys: the order in which an object is visited.
constexpr std::array<size_t, kFieldCount> kFieldsByKey = [] {
    // Computed at compile time from the table, giving the order author, categories, date, draft,
    // referensi, slug, tags, thumb, title. With bad values under both title and author, author's
    // error is the one reported.
    std::array<size_t, kFieldCount> order{};
    for (size_t i = 0; i < kFieldCount; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return kFrontMatterFields[a].name < kFrontMatterFields[b].name; });
    return order;
}();

// Runs only after every present field has read cleanly, so a type error is always reported ahead
// of a missing field.
Result<FrontMatter> finish(Reading reading) {
    if (std::optional<std::string> missing = first_missing_field(reading.seen)) return fail(std::move(*missing));
    return std::move(reading.record);
}

}  // namespace

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// Only title, date and draft are required, being the text and flag kinds. With both date and draft
// absent, the reason names date, which comes earlier in the table.
std::optional<std::string> first_missing_field(const std::array<bool, kFrontMatterFields.size()>& present) {
    for (size_t i = 0; i < kFrontMatterFields.size(); ++i) {
        const FrontMatterField& field = kFrontMatterFields[i];
        if (field.required() && !present[i]) return missing_field(field.name);
    }
    return std::nullopt;
}

// Keys are written in table order. A comma goes before every field except the first, which is
// recognised by its address in the table.
void append_json(JsonOut& out, const FrontMatter& record) {
    out += '{';
    for (const FrontMatterField& field : kFrontMatterFields) {
        if (&field != &kFrontMatterFields.front()) out += ',';
        append_key(out, field.name);
        std::visit([&](auto member) { append_value(out, record.*member); }, field.member);
    }
    out += '}';
}

void append_json(JsonOut& out, const KontenMarkdown& record) {
    out += '{';
    append_key(out, "frontMatter");
    append_json(out, record.frontMatter);
    out += ',';
    append_key(out, "konten");
    append_json_string(out, record.konten);
    out += '}';
}

void append_json(std::string& out, const FrontMatter& record) {
    JsonOut kept(out);
    append_json(kept, record);
}

void append_json(std::string& out, const KontenMarkdown& record) {
    JsonOut kept(out);
    append_json(kept, record);
}

Result<FrontMatter> read_front_matter(const Json& value) {
    Reading reading;
    std::optional<std::string> reason;
    if (value.is_object()) {
        // The parsed object holds each key once, so visiting the known keys in byte
        // order is the visit of the whole object with the other keys skipped.
        for (const size_t field : kFieldsByKey) {
            const auto found = value.find(kFrontMatterFields[field].name);
            if (found == value.end()) continue;
            if (!reading.read_field(field, *found, reason)) return fail(std::move(*reason));
        }
        return finish(std::move(reading));
    }
    if (value.is_array()) {
        constexpr size_t kWanted = kFieldCount;
        // The elements that exist are read before the length is judged, so a bad element among the
        // first nine is reported ahead of a short or long array. ["t"] fails on its length; [1]
        // fails on its type.
        const size_t present = std::min(value.size(), kWanted);
        for (size_t i = 0; i < present; ++i) {
            if (!reading.read_field(i, value[i], reason)) return fail(std::move(*reason));
        }
        if (value.size() < kWanted) return fail(invalid_length(value.size(), "struct FrontMatter with 9 elements"));
        if (value.size() > kWanted) return fail(invalid_length(value.size(), kFewerElements));
        return finish(std::move(reading));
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
        // Missing keys are checked only after both present values have read cleanly, and
        // frontMatter is checked before konten.
        if (!front_matter) return fail(missing_field("frontMatter"));
        if (!konten) return fail(missing_field("konten"));
        return KontenMarkdown{std::move(*front_matter), std::move(*konten)};
    }
    if (value.is_array()) {
        constexpr std::string_view kShort = "struct KontenMarkdown with 2 elements";
        // As in the object form, errors in element 0 come before the length check that needs
        // element 1, and extra elements are reported only after both have read.
        if (value.empty()) return fail(invalid_length(0, kShort));
        auto front_matter = read_front_matter(value[0]);
        if (!front_matter) return std::move(front_matter).take_error();
        if (value.size() < 2) return fail(invalid_length(value.size(), kShort));
        auto konten = read_text(value[1]);
        if (!konten) return std::move(konten).take_error();
        if (value.size() > 2) return fail(invalid_length(value.size(), kFewerElements));
        return KontenMarkdown{std::move(front_matter).value(), std::move(konten).value()};
    }
    return fail(invalid_type(value, "struct KontenMarkdown"));
}

Result<KontenMarkdown> take_konten_markdown(Json&& value) {
    // body points at the body string inside `value`. When it is missing or not a string, there is
    // nothing to move, and the plain read answers with its own error.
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
    // A moved-from string is valid but holds unspecified content; clearing it makes it the empty
    // text that the comment above relies on.
    body->get_ref<std::string&>().clear();
    Result<KontenMarkdown> record = read_konten_markdown(value);
    // On failure the moved text is dropped together with the record.
    if (record) record->konten = std::move(text);
    return record;
}

}  // namespace ruvo
