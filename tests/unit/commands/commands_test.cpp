// The handler's door rules: dispatch, argument fetch order, every rejection text and
// the answers' form, for all eighteen commands. A command missing from the handler fails
// every row that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support.hpp"

namespace ruvo {
namespace {

using test::Answer;
using test::invoke;
using test::ScopedEnv;
using test::TempDir;

// Kind decides two things for a key: the value Project::valid builds for it, and the detail a
// wrong value must produce. BorrowedText expects "a borrowed string" and OwnedText "a string";
// Article and Settings report their record reader's reason.
enum class Kind { BorrowedText, OwnedText, Article, Settings };

// One argument key a command fetches, with the kind that sets what is valid or wrong for it.
struct Arg {
    const char* key;
    Kind kind;
};

// One command: its dispatch name and its keys in the handler's fetch order, which is the order the
// missing-key and mistyped-key tests walk.
struct Row {
    const char* name;
    std::vector<Arg> args;  // in fetch order; the handle needs no key
};

// Built once on first call and shared by the parameterised suite and the dispatch-order test, so
// its order must match command_names(). The muat_konfigurasi row has no keys: the per-key loops
// run zero times for it, and tests that need a first key skip it.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"new_hugo", {{"site", Kind::OwnedText}, {"path", Kind::OwnedText}}},
        {"list_section", {{"path", Kind::BorrowedText}}},
        {"tambah_konten",
         {{"hugoRootPath", Kind::BorrowedText}, {"sectionKonten", Kind::BorrowedText}, {"title", Kind::BorrowedText}}},
        {"list_konten", {{"hugoRootPath", Kind::BorrowedText}, {"section", Kind::BorrowedText}}},
        {"baca_konten",
         {{"hugoRootPath", Kind::BorrowedText}, {"section", Kind::BorrowedText}, {"fileName", Kind::BorrowedText}}},
        {"simpan_konten",
         {{"hugoRootPath", Kind::BorrowedText},
          {"section", Kind::BorrowedText},
          {"fileName", Kind::BorrowedText},
          {"data", Kind::Article}}},
        {"hapus_konten",
         {{"hugoRootPath", Kind::BorrowedText}, {"section", Kind::BorrowedText}, {"fileName", Kind::BorrowedText}}},
        {"hugo_live", {{"hugoRootPath", Kind::BorrowedText}}},
        {"list_theme", {{"path", Kind::BorrowedText}}},
        {"get_theme", {{"path", Kind::BorrowedText}}},
        {"set_theme", {{"path", Kind::BorrowedText}, {"namaTheme", Kind::BorrowedText}}},
        {"git_push_file_md",
         {{"hugoRootPath", Kind::BorrowedText},
          {"section", Kind::BorrowedText},
          {"fileName", Kind::BorrowedText},
          {"message", Kind::BorrowedText}}},
        {"git_push_all", {{"hugoRootPath", Kind::BorrowedText}, {"message", Kind::BorrowedText}}},
        {"git_status", {{"hugoRootPath", Kind::BorrowedText}}},
        {"git_init",
         {{"hugoRootPath", Kind::BorrowedText},
          {"message", Kind::BorrowedText},
          {"branch", Kind::BorrowedText},
          {"remoteUrl", Kind::BorrowedText}}},
        {"check_git", {{"hugoRootPath", Kind::BorrowedText}}},
        {"simpan_konfigurasi", {{"config", Kind::Settings}}},
        {"muat_konfigurasi", {}},
    };
    return table;
}

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Uses the command name as each instance's suffix. gtest needs these suffixes unique and made of
// letters, digits and underscores, which all eighteen names are.
std::string row_label(const testing::TestParamInfo<Row>& info) { return info.param.name; }

// Expected text for an absent key, e.g. list_section and "path": "invalid args `path` for command
// `list_section`: command list_section missing required key path".
std::string missing(const Row& row, const char* key) {
    return "invalid args `" + std::string(key) + "` for command `" + row.name + "`: command " + row.name +
           " missing required key " + key;
}

// Expected text for a key that is present but unreadable; only the detail after the colon changes
// from case to case.
std::string rejected(const Row& row, const char* key, const std::string& detail) {
    return "invalid args `" + std::string(key) + "` for command `" + row.name + "`: " + detail;
}

// A project folder whose whole tree is compared before and after each rejected call.
class Project {
public:
    // Members are built in declaration order, so config_ already names the folder under dir_ when
    // xdg_ sets XDG_CONFIG_HOME to it. The body then gives every command something real to touch:
    // a "posts" section with an article, a theme folder, a site config and a saved app config.
    Project() : config_(dir_ / "config"), xdg_("XDG_CONFIG_HOME", config_.c_str()) {
        test::make_dirs(dir_ / "content/posts");
        test::make_dirs(dir_ / "themes/ananke");
        test::make_dirs(config_ + "/com.tovarel.ruvo");
        test::write_file(dir_ / "content/posts/a.md", "---\ntitle: A\ndate: x\ndraft: false\n---\nbody\n");
        test::write_file(dir_ / "config.toml", "theme = \"ananke\"\n");
        test::write_file(config_ + "/com.tovarel.ruvo/ruvo-config.json", "{\n  \"hugo_root_path\": \"/old\"\n}");
    }
    const std::string& root() const { return dir_.path(); }

    // Maps each path under the project to its bytes, or to "<dir>" for anything that is not a
    // regular file. Two equal snapshots mean nothing was created, removed or rewritten. The app
    // config lives under dir_, so a rejected simpan_konfigurasi that wrote its file would show up
    // here too.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
            tree[entry.path().string()] = entry.is_regular_file() ? test::read_file(entry.path().string()) : "<dir>";
        }
        return tree;
    }

    // A value of the argument's kind that the fetch accepts.
    Json valid(const Arg& arg) const {
        // Record kinds get fixed records first. Text keys then get values that point into this
        // project, so a call that got past the argument check would act on the temp tree; any
        // other key gets "value".
        const std::string key = arg.key;
        switch (arg.kind) {
            case Kind::Article:
                // Holds the three front matter fields title, date and draft, plus konten, which
                // the save record needs to be read.
                return Json::parse(R"({"frontMatter":{"title":"T","date":"d","draft":false},"konten":"x"})");
            case Kind::Settings: return Json::parse(R"({"hugo_root_path":"/new"})");
            default: break;
        }
        if (key == "hugoRootPath" || key == "path") return root();
        if (key == "section" || key == "sectionKonten") return "posts";
        if (key == "fileName") return "a.md";
        // A path under the temp folder, not a network address.
        if (key == "remoteUrl") return dir_ / "remote.git";
        return "value";
    }

private:
    TempDir dir_;
    std::string config_;
    ScopedEnv xdg_;
};

// Runs one command with a fresh WindowlessHandle and keeps its reply. The check counts the
// callback's calls: exactly one when the handler claims the name, none when it does not, so a
// doubled or lost reply fails here.
Answer call_with(const std::string& name, std::variant<Json, BytePayload> arguments) {
    WindowlessHandle app;
    Answer answer;
    int answers = 0;
    answer.handled = handle_command(CallRecord{name, std::move(arguments), &app, [&](Reply reply) {
                                                   ++answers;
                                                   answer.ok = reply.ok;
                                                   answer.json = std::move(reply.json);
                                               }});
    EXPECT_EQ(answers, answer.handled ? 1 : 0) << name;
    return answer;
}

class EveryCommand : public testing::TestWithParam<Row> {};

// Runs every EveryCommand test once per table row.
INSTANTIATE_TEST_SUITE_P(Table, EveryCommand, testing::ValuesIn(rows()), row_label);

// For each position k, the first k keys get valid values and an extra "unused" key is added, and
// the answer must name key k. For tambah_konten with k = 1, only hugoRootPath is given, so the
// answer names sectionKonten. Afterwards the project tree must be unchanged.
TEST_P(EveryCommand, TheFirstMissingKeyInFetchOrderIsReported) {
    const Row& row = GetParam();
    Project project;
    const auto before = project.snapshot();
    for (size_t missing_at = 0; missing_at < row.args.size(); ++missing_at) {
        Json arguments = Json::object();
        for (size_t i = 0; i < missing_at; ++i) arguments[row.args[i].key] = project.valid(row.args[i]);
        // Keys the command does not use change nothing.
        arguments["unused"] = 1;
        const Answer answer = call_with(row.name, arguments);
        EXPECT_TRUE(answer.handled);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, test::quoted(missing(row, row.args[missing_at].key))) << row.name << " " << missing_at;
    }
    EXPECT_EQ(project.snapshot(), before) << "a rejected call touched the project";
}

TEST_P(EveryCommand, TheFirstMistypedKeyInFetchOrderIsReported) {
    const Row& row = GetParam();
    Project project;
    const auto before = project.snapshot();
    // A JSON text and the words the type detail uses for it.
    struct Wrong {
        const char* json;
        const char* found;
    };
    // Values of every JSON type except string; each is wrong for a text key.
    const Wrong text_values[] = {
        {"null", "null"}, {"true", "boolean `true`"}, {"5", "integer `5`"}, {"0.5", "floating point `0.5`"},
        {"[\"a\"]", "sequence"}, {"{}", "map"},
    };
    // Record arguments report their reader's reason.
    const std::pair<const char*, const char*> article_values[] = {
        {"null", "invalid type: null, expected struct KontenMarkdown"},
        {"5", "invalid type: integer `5`, expected struct KontenMarkdown"},
        {"\"x\"", "invalid type: string \"x\", expected struct KontenMarkdown"},
        {"{}", "missing field `frontMatter`"},
        {"[]", "invalid length 0, expected struct KontenMarkdown with 2 elements"},
    };
    // The last two cases give the record as an array, so the reader counts elements instead of
    // looking up fields.
    const std::pair<const char*, const char*> settings_values[] = {
        {"null", "invalid type: null, expected struct AppConfig"},
        {"true", "invalid type: boolean `true`, expected struct AppConfig"},
        {"{\"hugo_root_path\":5}", "invalid type: integer `5`, expected a string"},
        {"[]", "invalid length 0, expected struct AppConfig with 1 element"},
        {"[\"a\",\"b\"]", "invalid length 2, expected fewer elements in array"},
    };
    // The wrong values depend on the key's kind. Text keys get the six non-strings with a detail
    // built from the expected text, e.g. "5" on a BorrowedText key gives "invalid type: integer
    // `5`, expected a borrowed string"; record keys get their reader's messages.
    for (size_t wrong_at = 0; wrong_at < row.args.size(); ++wrong_at) {
        std::vector<std::pair<std::string, std::string>> cases;  // value, detail
        const Arg& arg = row.args[wrong_at];
        if (arg.kind == Kind::Article) {
            for (auto& [json, detail] : article_values) cases.emplace_back(json, detail);
        } else if (arg.kind == Kind::Settings) {
            for (auto& [json, detail] : settings_values) cases.emplace_back(json, detail);
        } else {
            const char* expected = arg.kind == Kind::OwnedText ? "a string" : "a borrowed string";
            for (const Wrong& w : text_values) {
                cases.emplace_back(w.json, std::string("invalid type: ") + w.found + ", expected " + expected);
            }
        }
        for (const auto& [value, detail] : cases) {
            Json arguments = Json::object();
            for (size_t i = 0; i < wrong_at; ++i) arguments[row.args[i].key] = project.valid(row.args[i]);
            // Only this key is wrong among the keys before it, so its detail is the one reported.
            arguments[arg.key] = Json::parse(value);
            // Later keys are wrong as well: only the first failure counts.
            for (size_t i = wrong_at + 1; i < row.args.size(); ++i) arguments[row.args[i].key] = nullptr;
            const Answer answer = call_with(row.name, arguments);
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.json, test::quoted(rejected(row, arg.key, detail))) << row.name << " " << value;
        }
    }
    EXPECT_EQ(project.snapshot(), before) << "a rejected call touched the project";
}

// An array, null, string, number or boolean sent as the whole argument value is answered as if no
// key were present, so the first key in fetch order is named.
TEST_P(EveryCommand, ArgumentsThatAreNoObjectMissTheFirstKey) {
    const Row& row = GetParam();
    if (row.args.empty()) GTEST_SKIP() << "needs no key";
    Project project;
    for (const char* arguments : {"[]", "[\"path\"]", "null", "\"path\"", "5", "true"}) {
        const Answer answer = call_with(row.name, Json::parse(arguments));
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.json, test::quoted(missing(row, row.args[0].key))) << arguments;
    }
}

TEST_P(EveryCommand, KeysDifferingInCaseAreMissing) {
    const Row& row = GetParam();
    if (row.args.empty()) GTEST_SKIP() << "needs no key";
    Project project;
    // Sends the first key upper-cased and again with a trailing space, both with valid values.
    // Neither may match, so the key lookup must be exact.
    std::string key = row.args[0].key;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Json arguments = Json::object();
    arguments[key] = project.valid(row.args[0]);
    arguments[std::string(row.args[0].key) + " "] = project.valid(row.args[0]);
    EXPECT_EQ(call_with(row.name, arguments).json, test::quoted(missing(row, row.args[0].key)));
}

// The payload's bytes are "{}", but as bytes they are not read as an object. A command with keys
// rejects the call at its first key; muat_konfigurasi fetches nothing and answers ok.
TEST_P(EveryCommand, ABytePayloadIsRejectedForTheFirstKey) {
    const Row& row = GetParam();
    Project project;
    const Answer answer = call_with(row.name, BytePayload{'{', '}'});
    EXPECT_TRUE(answer.handled);
    if (row.args.empty()) {
        EXPECT_TRUE(answer.ok) << answer.json;
        return;
    }
    const std::string key = row.args[0].key;
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, test::quoted("invalid args `" + key + "` for command `" + row.name + "`: command " + row.name +
                                  " expected a value for key " + key + " but the IPC call used a bytes payload"));
}

// Variants tried: first letter upper-cased, a space on either side, an added "s", the last letter
// dropped, a "plugin:" prefix and a trailing NUL. None may be dispatched: no reply and an empty
// json. The NUL variant checks that names are compared with their length, not as C strings.
TEST_P(EveryCommand, NearMissNamesAreNotHandled) {
    const std::string name = GetParam().name;
    std::string upper = name;
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    for (const std::string& near : {upper, name + " ", " " + name, name + "s", name.substr(0, name.size() - 1),
                                    "plugin:" + name, name + std::string(1, '\0')}) {
        const Answer answer = call_with(near, Json::object());
        EXPECT_FALSE(answer.handled) << near;
        EXPECT_TRUE(answer.json.empty()) << near;
    }
}

// command_names() must list exactly the table's names in its order, and an empty name must not be
// handled.
TEST(CommandTable, NamesFollowTheDispatchOrder) {
    std::vector<std::string> expected;
    for (const Row& row : rows()) {
        expected.push_back(row.name);
    }
    EXPECT_EQ(command_names(), expected) << "a name that is not one of the eighteen, or out of order";
    EXPECT_FALSE(call_with("", Json::object()).handled);
}

// What was sent, as the type detail names it: through a borrowed text and through an
// owned one, whose expected texts differ.
TEST(TypeDetail, DescribesWhatWasSent) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"0", "integer `0`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"18446744073709551616", "floating point `1.8446744073709552e19`"},
        {"-9223372036854775809", "floating point `-9.223372036854776e18`"},
        {"100.0", "floating point `100.0`"},
        {"0.5", "floating point `0.5`"},
        {"1e20", "floating point `1e20`"},
        {"1E2", "floating point `100.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"-0", "floating point `-0.0`"},
        {"1.5e-7", "floating point `1.5e-7`"},
        {R"("")", R"(string "")"},
        {R"("a\"b")", R"(string "a\"b")"},
        {R"("a\\b")", R"(string "a\\b")"},
        {R"("\u0000")", R"(string "\0")"},
        {R"("\t\n\r")", R"(string "\t\n\r")"},
        {R"("it's")", R"(string "it's")"},
        {R"("e\u0301")", R"(string "e\u{301}")"},
        {R"("\u0007\u007f")", R"(string "\u{7}\u{7f}")"},
        {R"("a\u200bb")", R"(string "a\u{200b}b")"},
        {R"("\u00a0")", R"(string "\u{a0}")"},
        {R"("\b\f")", R"(string "\u{8}\u{c}")"},
        {R"("/ é 日本 😀 ~")", R"(string "/ é 日本 😀 ~")"},
        {"[]", "sequence"},
        {"[1, {}]", "sequence"},
        {"{}", "map"},
        {R"({"a": 1})", "map"},
    };
    for (const auto& [json, found] : cases) {
        // A string is a good text, so strings are described where a record is wanted.
        if (json[0] == '"') {
            // Strings are valid texts, so they go to simpan_konfigurasi's config key, which wants
            // a record and must describe them.
            const Answer record = invoke("simpan_konfigurasi", std::string(R"({"config":)") + json + "}");
            EXPECT_EQ(record.json,
                      test::quoted(std::string("invalid args `config` for command `simpan_konfigurasi`: invalid type: ") +
                                   found + ", expected struct AppConfig"))
                << json;
            continue;
        }
        // Each non-string goes through a borrowed text key and an owned one; only the words after
        // "expected" differ.
        const Answer borrowed = invoke("list_section", std::string(R"({"path":)") + json + "}");
        EXPECT_EQ(borrowed.json,
                  test::quoted(std::string("invalid args `path` for command `list_section`: invalid type: ") + found +
                               ", expected a borrowed string"))
            << json;
        const Answer owned = invoke("new_hugo", std::string(R"({"site":)") + json + "}");
        EXPECT_EQ(owned.json, test::quoted(std::string("invalid args `site` for command `new_hugo`: invalid type: ") +
                                           found + ", expected a string"))
            << json;
    }
}

TEST(Dispatch, ExtraKeysAreIgnoredAndARepeatedKeyCountsLast) {
    TempDir dir;
    test::make_dirs(dir / "content/blog");
    const std::string root = test::quoted(dir.path());
    // The first "path" points nowhere and the second at a real root. The ok answer ["blog"] shows
    // the later duplicate won and the nested extra value was skipped.
    const Answer answer = invoke("list_section", R"({"path":"/nowhere","extra":[1,{"x":null}],"path":)" + root + "}");
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"(["blog"])");
}

// An empty section passes the argument check, so the listing reads content/ itself. The answer
// holds _index.md but not the blog folder beside it.
TEST(Dispatch, AnEmptyTextPassesTheDoor) {
    TempDir dir;
    test::make_dirs(dir / "content/blog");
    test::write_file(dir / "content/_index.md", "x");
    const Answer answer = invoke("list_konten", R"({"hugoRootPath":)" + test::quoted(dir.path()) + R"(,"section":""})");
    EXPECT_EQ(answer.json, R"(["_index.md"])");
}

TEST(Dispatch, MuatKonfigurasiNeedsNoKey) {
    TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    // Any arguments, even non-objects or keys of the wrong type, succeed. With the config folder
    // empty, the answer carries a null hugo_root_path.
    for (const char* arguments : {"{}", R"({"config":5,"path":null})", "[]", "null"}) {
        const Answer answer = invoke("muat_konfigurasi", arguments);
        EXPECT_TRUE(answer.ok) << arguments;
        EXPECT_EQ(answer.json, R"({"hugo_root_path":null})");
    }
}

// A failure answer is one JSON string: the quote in the path is escaped, and the OS reason and a
// trailing space are kept.
TEST(Dispatch, FailuresAnswerOneJsonString) {
    const Answer answer = invoke("list_section", R"({"path":"/no\"where"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("Gagal Membaca direktori /no\"where/content: No such file or directory (os error 2) ")");
}

}  // namespace
}  // namespace ruvo
