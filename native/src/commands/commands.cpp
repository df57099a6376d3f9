/*
 * Dispatches page calls by name through a constexpr table. Each row instantiates run_command_row
 * with a native function and argument specs. The specs name the key to read and say whether the
 * function gets a borrowed view, an owned string, a record built by a reader, or the app handle.
 * Arguments are fetched in order, and the first failure becomes the reply text. Otherwise the
 * function's result or error is encoded as JSON. handle_command answers through the call's
 * callback, and the same table supplies the list of names given to the shell.
 */
#include "commands/commands.hpp"

#include "support/json_describe.hpp"

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "content/articles.hpp"
#include "site/creation.hpp"
#include "site/git.hpp"
#include "site/hugo_live.hpp"
#include "site/listings.hpp"
#include "site/theme.hpp"
#include "content/record.hpp"
#include "site/settings.hpp"

namespace ruvo {
namespace {

// ---- Argument kinds, each with the value the command function receives. ----

// A key spelt as a template argument, so that a table row names its arguments.
template <size_t N>
struct Key {
    // N counts the terminating NUL, so view() drops it: Key("path") has N = 5 and views "path".
    char text[N];
    constexpr Key(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// Has no key: its fetch hands over the call's app pointer without touching the arguments.
struct Handle {
    using value_type = AppHandle*;
};
// A text read in place from the arguments ("a borrowed string").
template <Key K>
struct Text {
    using value_type = std::string_view;
    // The fetched view points into the string stored in the call's arguments. It stays valid only
    // while those arguments live.
    static constexpr std::string_view key = K.view();
};
// A text the command receives as its own copy ("a string").
template <Key K>
struct OwnedText {
    using value_type = std::string;
    static constexpr std::string_view key = K.view();
};
// A record read from the value under K; the reader may take texts out of it.
template <Key K, class Record, auto Reader>
struct RecordArg {
    using value_type = Record;
    static constexpr std::string_view key = K.view();
};

struct Call {
    std::string_view name;
    // A record reader moves its value out, so fetching the same key a second time would see a
    // moved-from value.
    std::variant<Json, BytePayload>& arguments;  // each value is fetched once
    AppHandle* app;

    // For example, key "path" in list_section gives "invalid args `path` for command
    // `list_section`: " followed by the detail.
    std::string rejection(std::string_view key, std::string_view detail) const {
        std::string text = "invalid args `";
        text += key;
        text += "` for command `";
        text += name;
        text += "`: ";
        text += detail;
        return text;
    }

    // The value under `key`, or the rejection for a byte payload or a missing key.
    Result<Json*> lookup(std::string_view key) const {
        // A byte payload refuses every keyed argument. A non-object JSON value falls through to
        // the missing-key text.
        Json* object = std::get_if<Json>(&arguments);
        if (object == nullptr) {
            return fail(rejection(key, "command " + std::string(name) + " expected a value for key " +
                                           std::string(key) + " but the IPC call used a bytes payload"));
        }
        if (object->is_object()) {
            auto found = object->find(key);
            if (found != object->end()) return &*found;
        }
        return fail(rejection(key, "command " + std::string(name) + " missing required key " + std::string(key)));
    }
};

template <class Spec>
struct Fetch;

template <>
struct Fetch<Handle> {
    static Result<AppHandle*> get(const Call& call) { return call.app; }
};

// Answers a pointer into the stored string, so Text copies nothing. The expected wording tells the
// two text kinds apart in errors.
Result<const std::string*> fetch_string(const Call& call, std::string_view key, std::string_view expected) {
    auto value = call.lookup(key);
    if (!value) return std::move(value).take_error();
    if (!(*value)->is_string()) return fail(call.rejection(key, invalid_type(**value, expected)));
    return &(*value)->get_ref<const std::string&>();
}

template <Key K>
struct Fetch<Text<K>> {
    static Result<std::string_view> get(const Call& call) {
        auto text = fetch_string(call, Text<K>::key, "a borrowed string");
        if (!text) return std::move(text).take_error();
        return std::string_view(**text);
    }
};

template <Key K>
struct Fetch<OwnedText<K>> {
    static Result<std::string> get(const Call& call) {
        auto text = fetch_string(call, OwnedText<K>::key, "a string");
        if (!text) return std::move(text).take_error();
        return **text;
    }
};

template <Key K, class Record, auto Reader>
struct Fetch<RecordArg<K, Record, Reader>> {
    static Result<Record> get(const Call& call) {
        constexpr std::string_view key = RecordArg<K, Record, Reader>::key;
        auto value = call.lookup(key);
        if (!value) return std::move(value).take_error();
        // The stored JSON value is moved into the reader. A reader error is wrapped with the key
        // and command name.
        Result<Record> record = Reader(std::move(**value));
        if (!record) return fail(call.rejection(key, record.error()));
        return record;
    }
};

// ---- Answer encoding. ----

void append_json(JsonOut& out, const std::string& text) { append_json_string(out, text); }
// One overload per result type the commands return; Unit encodes as null.
void append_json(JsonOut& out, const std::vector<std::string>& list) { append_json_string_list(out, list); }
void append_json(JsonOut& out, bool flag) { out += flag ? "true" : "false"; }
void append_json(JsonOut& out, Unit) { out += "null"; }

// Writes the value or the error text; answers whether it was a value.
template <class T>
bool encode(Result<T> outcome, JsonOut& out) {
    if (outcome.ok()) {
        append_json(out, outcome.value());
    } else {
        append_json_string(out, outcome.error());
    }
    return outcome.ok();
}
// A plain bool result always counts as success.
bool encode(bool flag, JsonOut& out) { return encode(Result<bool>(flag), out); }

// ---- The table. ----

using Runner = bool (*)(const Call&, JsonOut&);

// Fetches the arguments in order, stopping at the first failure, then runs the
// command with the fetched values and encodes its outcome; answers whether the
// call succeeded.
template <auto Function, class... Specs>
bool run_command_row(const Call& call, JsonOut& out) {
    // The slots are optional because they are filled one by one. The && fold stops at the first
    // failed fetch. Example: list_konten without "section" fetches hugoRootPath, fails on section,
    // and answers the rejection text without running the command.
    std::tuple<std::optional<typename Specs::value_type>...> values;
    std::optional<Error> rejected;
    const auto fetch_all = [&]<size_t... I>(std::index_sequence<I...>) {
        [[maybe_unused]] const auto fetch_one = [&]<class Spec>(Spec*, auto& slot) {
            auto fetched = Fetch<Spec>::get(call);
            if (!fetched) {
                rejected = std::move(fetched).take_error();
                return false;
            }
            slot.emplace(std::move(fetched).value());
            return true;
        };
        return (fetch_one(static_cast<Specs*>(nullptr), std::get<I>(values)) && ...);
    };
    if (!fetch_all(std::index_sequence_for<Specs...>{})) {
        append_json_string(out, rejected->text);
        return false;
    }
    return std::apply(
        [&out](auto&... slot) {
            // Handle slots pass the pointer itself. Every other value is moved into the command's
            // parameters.
            [[maybe_unused]] const auto unwrap = [](auto& s) -> decltype(auto) {
                if constexpr (std::is_same_v<std::decay_t<decltype(*s)>, AppHandle*>) {
                    return **s;
                } else {
                    return std::move(*s);
                }
            };
            return encode(Function(unwrap(slot)...), out);
        },
        values);
}

struct Row {
    std::string_view name;
    Runner run;
};

// The commands in dispatch order; each row names its arguments in fetch order.
constexpr Row kCommands[] = {
    {"new_hugo", run_command_row<new_hugo, OwnedText<"site">, OwnedText<"path">>},
    {"list_section", run_command_row<list_section, Text<"path">>},
    {"tambah_konten", run_command_row<tambah_konten, Text<"hugoRootPath">, Text<"sectionKonten">, Text<"title">>},
    {"list_konten", run_command_row<list_konten, Text<"hugoRootPath">, Text<"section">>},
    {"baca_konten", run_command_row<baca_konten, Text<"hugoRootPath">, Text<"section">, Text<"fileName">>},
    {"simpan_konten", run_command_row<simpan_konten, Text<"hugoRootPath">, Text<"section">, Text<"fileName">,
                                      RecordArg<"data", KontenMarkdown, take_konten_markdown>>},
    {"hapus_konten", run_command_row<hapus_konten, Text<"hugoRootPath">, Text<"section">, Text<"fileName">>},
    {"hugo_live", run_command_row<hugo_live, Handle, Text<"hugoRootPath">>},
    {"list_theme", run_command_row<list_theme, Text<"path">>},
    {"get_theme", run_command_row<get_theme, Text<"path">>},
    {"set_theme", run_command_row<set_theme, Text<"path">, Text<"namaTheme">>},
    {"git_push_file_md", run_command_row<git_push_file_md, Text<"hugoRootPath">, Text<"section">,
                                         Text<"fileName">, Text<"message">>},
    {"git_push_all", run_command_row<git_push_all, Text<"hugoRootPath">, Text<"message">>},
    {"git_status", run_command_row<git_status, Text<"hugoRootPath">>},
    {"git_init", run_command_row<git_init, Text<"hugoRootPath">, Text<"message">, Text<"branch">,
                                 Text<"remoteUrl">>},
    {"check_git", run_command_row<check_git, Text<"hugoRootPath">>},
    {"simpan_konfigurasi",
     run_command_row<simpan_konfigurasi, RecordArg<"config", AppConfig, read_app_config>>},
    {"muat_konfigurasi", run_command_row<muat_konfigurasi>},
};

}  // namespace

// When answer_to is set, the encoding goes there and the reply carries only ok. With no respond
// callback, the call still returns true. An unknown name returns false without calling respond.
bool handle_command(CallRecord call) {
    for (const Row& row : kCommands) {
        if (row.name != call.name) continue;
        const Call view{row.name, call.arguments, call.app};
        Reply reply;
        JsonOut kept(reply.json);
        reply.ok = row.run(view, call.answer_to ? *call.answer_to : kept);
        if (call.respond) call.respond(std::move(reply));
        return true;
    }
    return false;
}

const std::vector<std::string>& command_names() {
    // Built once, on first call, in table order; C++ makes this static's initialisation
    // thread-safe.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Row& row : kCommands) list.emplace_back(row.name);
        return list;
    }();
    return names;
}

}  // namespace ruvo
