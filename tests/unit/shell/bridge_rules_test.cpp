// The command bridge's rules without a window: the key check, where each call
// goes by its window and page, its one answer, the held keyless calls and the
// own page's navigations. One table row per message.
#include <gtest/gtest.h>

#include <memory>

#include "shell/bridge_rules.hpp"
#include "support.hpp"

namespace ruvo::shell {
namespace {

// The key every keyed message carries; the rows show the match is exact, so a key with a trailing
// space, an empty key or another run's key each leave the call held.
constexpr std::string_view kKey = "k3y-of-this-run";

// The shell's real shape: the main window first, built-ins granted to it for
// the program's own page only, and two of the program's commands.
const AppManifest& manifest() {
    // Built on first use and shared by both tests that call manifest(); a function-local static is
    // initialised once, even if the first calls race.
    static const AppManifest built = [] {
        AppManifest m;
        WindowConfig main;
        main.label = "main";
        WindowConfig other;
        other.label = "hugo-live";
        m.windows = {main, other};
        // Both built-ins get a Local grant for the window labelled main only, so the rows expect
        // them refused for an outside page and for the hugo-live window alike.
        for (const char* key : {"plugin:app|name", "plugin:window|inner_size"}) {
            ResolvedCommand local;
            local.context = ExecutionContext::Local;
            local.windows.emplace_back("main");
            m.resolved_command_table[key].push_back(local);
        }
        // A remote grant reaches outside pages too, still only in its windows.
        ResolvedCommand remote;
        remote.context = ExecutionContext::Remote;
        // The remote grant's window entry is "ma?n", yet the rows expect it to admit the caller
        // labelled main and refuse hugo-live, so entries are matched as more than literal labels.
        remote.windows.emplace_back("ma?n");
        m.resolved_command_table["plugin:app|version"].push_back(remote);
        return m;
    }();
    return built;
}

// The program's own command names; lookup is case- and space-sensitive, as the Muat_konfigurasi
// and trailing-space rows show.
const std::vector<std::string> kCommands = {"muat_konfigurasi", "list_section"};

// Builds a message with this run's key; the default payload is the text "{}", and a payload may
// instead be BytePayload or std::monostate for none.
PageMessage keyed(std::optional<std::string> name, decltype(PageMessage::payload) payload = std::string("{}")) {
    return PageMessage{std::string(kKey), std::move(name), std::move(payload)};
}

// A caller is its window label and whether it shows the program's own page; the three cover own
// page in main, an outside page in main and own page in another window.
const Caller kOwnMain{"main", true};
const Caller kOutsideMain{"main", false};
const Caller kOwnOther{"hugo-live", true};

// Expected refusal as a JSON string, e.g. refused("no_such", " not found") gives Command no_such
// not found in quotes, compared with decision.answer.json byte for byte.
std::string refused(const std::string& name, std::string_view why) {
    return json_string("Command " + name + std::string(why));
}

// One expected decision; the defaulted fields let Hold rows stop after the name, and only the
// field for the row's route is compared.
struct Row {
    const char* label;
    PageMessage message;
    Caller caller;
    Route route;
    std::string name;                                      // for every route but Hold
    std::variant<Json, BytePayload> arguments = Json();    // for Builtin and Command
    std::string answer = {};                               // for Answer
};

// The order of checks shows in the rows: a keyless call with an unknown name is still held, and a
// bad payload with a refused or unknown name answers with that refusal, not the parse error, so
// key comes first, then name, then payload.
TEST(BridgeRules, EveryMessageGetsItsOneDecision) {
    const std::vector<Row> rows = {
        // The key check comes first: without the key nothing else counts.
        {"no key", PageMessage{std::nullopt, "muat_konfigurasi", std::string("{}")}, kOwnMain, Route::Hold, ""},
        {"wrong key", PageMessage{"k3y-of-another-run", "muat_konfigurasi", std::string("{}")}, kOwnMain, Route::Hold,
         ""},
        {"key with a tail", PageMessage{std::string(kKey) + " ", "no_such", std::monostate()}, kOwnMain, Route::Hold, ""},
        {"empty key", PageMessage{"", "muat_konfigurasi", std::monostate()}, kOwnMain, Route::Hold, ""},
        {"no key from an outside page", PageMessage{std::nullopt, "plugin:app|version", std::monostate()},
         kOutsideMain, Route::Hold, ""},
        // The program's commands: the own page in the main window only.
        {"command", keyed("muat_konfigurasi", std::string(R"({"a":[1,"x"]})")), kOwnMain, Route::Command,
         "muat_konfigurasi", Json::parse(R"({"a":[1,"x"]})")},
        {"command, outside page", keyed("muat_konfigurasi"), kOutsideMain, Route::Answer, "muat_konfigurasi", Json(),
         refused("muat_konfigurasi", " not allowed by ACL")},
        {"command, other window", keyed("list_section"), kOwnOther, Route::Answer, "list_section", Json(),
         refused("list_section", " not allowed by ACL")},
        // Names match exactly; no name at all is the empty name.
        {"unknown name", keyed("Muat_konfigurasi"), kOwnMain, Route::Answer, "Muat_konfigurasi", Json(),
         refused("Muat_konfigurasi", " not found")},
        {"name with a space", keyed("muat_konfigurasi "), kOwnMain, Route::Answer, "muat_konfigurasi ", Json(),
         refused("muat_konfigurasi ", " not found")},
        {"unknown name, other window", keyed("no_such"), kOwnOther, Route::Answer, "no_such", Json(),
         refused("no_such", " not found")},
        {"no name", keyed(std::nullopt), kOwnMain, Route::Answer, "", Json(), refused("", " not found")},
        // Built-ins: as their capability grants them, by window and page.
        {"built-in", keyed("plugin:app|name", std::string(R"({"x":1})")), kOwnMain, Route::Builtin,
         "plugin:app|name", Json::parse(R"({"x":1})")},
        {"built-in, outside page", keyed("plugin:app|name"), kOutsideMain, Route::Answer, "plugin:app|name", Json(),
         refused("plugin:app|name", " not allowed by ACL")},
        {"built-in, other window", keyed("plugin:app|name"), kOwnOther, Route::Answer, "plugin:app|name", Json(),
         refused("plugin:app|name", " not allowed by ACL")},
        {"remote grant, outside page", keyed("plugin:app|version"), kOutsideMain, Route::Builtin,
         "plugin:app|version", Json::object()},
        {"remote grant, other window", keyed("plugin:app|version"), kOwnOther, Route::Answer, "plugin:app|version",
         Json(), refused("plugin:app|version", " not allowed by ACL")},
        {"built-in not granted", keyed("plugin:window|set_title"), kOwnMain, Route::Answer,
         "plugin:window|set_title", Json(), refused("plugin:window|set_title", " not allowed by ACL")},
        {"built-in prefix only", keyed("plugin:"), kOwnMain, Route::Answer, "plugin:", Json(),
         refused("plugin:", " not allowed by ACL")},
        // The payload: parsed once; no JSON answers the parser's reason, but
        // only once the name is routed; bytes stay bytes for a command and are
        // no arguments for a built-in; none is an empty object.
        {"payload not JSON", keyed("muat_konfigurasi", std::string("{oops")), kOwnMain, Route::Answer,
         "muat_konfigurasi", Json(), R"("invalid arguments: parse error at line 1, column 2: syntax error while parsing object key - invalid literal")"},
        {"payload with a lone half", keyed("muat_konfigurasi", std::string(R"({"konten":"a\ud800"})")), kOwnMain,
         Route::Answer, "muat_konfigurasi", Json(), R"("invalid arguments: parse error at line 1, column 19: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF")"},
        {"payload not JSON, built-in", keyed("plugin:app|name", std::string("")), kOwnMain, Route::Answer,
         "plugin:app|name", Json(), R"("invalid arguments: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal")"},
        {"payload not JSON, refused name", keyed("plugin:window|set_title", std::string("{oops")), kOwnMain,
         Route::Answer, "plugin:window|set_title", Json(), refused("plugin:window|set_title", " not allowed by ACL")},
        {"payload not JSON, unknown name", keyed("no_such", std::string("{oops")), kOwnMain, Route::Answer,
         "no_such", Json(), refused("no_such", " not found")},
        {"payload bytes", keyed("list_section", BytePayload{0, 255, 7}), kOwnMain, Route::Command, "list_section",
         BytePayload{0, 255, 7}},
        {"payload bytes, built-in", keyed("plugin:app|name", BytePayload{1}), kOwnMain, Route::Builtin,
         "plugin:app|name", Json::object()},
        {"no payload", keyed("muat_konfigurasi", std::monostate()), kOwnMain, Route::Command, "muat_konfigurasi",
         Json::object()},
        {"payload an array", keyed("muat_konfigurasi", std::string("[1]")), kOwnMain, Route::Command,
         "muat_konfigurasi", Json::parse("[1]")},
        {"refused, name escaped", keyed("a\"b\\c\n"), kOwnMain, Route::Answer, "a\"b\\c\n", Json(),
         R"("Command a\"b\\c\n not found")"},
    };
    // Each row runs under its label, so a failure names the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // decide_call sees only the message, the expected key, the caller, the grants and the
        // command list, so no window or page is needed.
        const Decision decision = decide_call(row.message, kKey, row.caller, manifest(), kCommands);
        // ASSERT_EQ leaves the whole test at the first wrong route, since the remaining fields
        // mean nothing under another route.
        ASSERT_EQ(decision.route, row.route);
        // A held call has no answer, so there is neither name nor answer to compare.
        if (row.route == Route::Hold) continue;
        EXPECT_EQ(decision.name, row.name);
        // Refusals and parse failures both come back as an Answer with ok false and a JSON string;
        // no row expects an ok answer from decide_call itself.
        if (row.route == Route::Answer) {
            EXPECT_FALSE(decision.answer.ok);
            EXPECT_EQ(decision.answer.json, row.answer);
        } else {
            // Builtin and Command rows compare the variant, so bytes sent to a command must stay
            // BytePayload, while no payload, or bytes for a built-in, must become an empty JSON
            // object.
            EXPECT_EQ(decision.arguments, row.arguments);
        }
    }
}

// not_handled turns a routed decision whose handler this shell lacks into a refusal, with one text
// for a granted built-in and another for a command.
TEST(BridgeRules, WhatIsRoutedButNotThereIsRefused) {
    // inner_size carries the same Local grant to main as name, so it routes; the refusal comes
    // only from not_handled.
    Decision builtin = decide_call(keyed("plugin:window|inner_size"), kKey, kOwnMain, manifest(), kCommands);
    ASSERT_EQ(builtin.route, Route::Builtin);
    EXPECT_EQ(not_handled(builtin).json, R"("Command plugin:window|inner_size is allowed but not available in this shell")");
    EXPECT_FALSE(not_handled(builtin).ok);
    Decision command = decide_call(keyed("list_section"), kKey, kOwnMain, manifest(), kCommands);
    ASSERT_EQ(command.route, Route::Command);
    EXPECT_EQ(not_handled(command).json, R"("Command list_section not found")");
    // Without a main window no page reaches the program's commands.
    const AppManifest empty;
    EXPECT_EQ(decide_call(keyed("list_section"), kKey, kOwnMain, empty, kCommands).answer.json,
              R"("Command list_section not allowed by ACL")");
}

// answer_once delivers "1" or "0" for ok followed by the reply's JSON text, e.g. Reply{false,
// "\"bad\""} arrives as 0"bad" and an empty ok reply as just 1.
TEST(BridgeRules, EachCallIsAnsweredOnce) {
    struct Case {
        const char* label;
        std::vector<Reply> replies;
        std::vector<std::string> delivered;
    };
    for (const Case& c : std::vector<Case>{
             {"never answered", {}, {}},
             {"a value", {Reply{true, R"({"a":1})"}}, {R"(1{"a":1})"}},
             {"an error", {Reply{false, R"("bad")"}}, {R"(0"bad")"}},
             {"null", {Reply{true, "null"}}, {"1null"}},
             {"an empty answer", {Reply{true, ""}}, {"1"}},
             {"later answers dropped", {Reply{false, R"("first")"}, Reply{true, "2"}, Reply{true, "3"}}, {R"(0"first")"}},
         }) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> delivered;
        // The delivery function appends to this case's own list, so nothing carries over between
        // cases.
        auto respond = answer_once([&](std::string text) { delivered.push_back(std::move(text)); });
        // Copies share the one answer: the handler and a dialog may both hold one.
        auto copy = respond;
        // Even-numbered replies go through respond and odd ones through the copy, so the
        // dropped-answers case proves the copy sees that the original already answered.
        for (size_t i = 0; i < c.replies.size(); ++i) (i % 2 ? copy : respond)(c.replies[i]);
        EXPECT_EQ(delivered, c.delivered);
    }
    // What delivers the answer is let go with the first answer, not with the last copy.
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    auto respond = answer_once([owner = std::move(owner)](std::string) {});
    auto copy = respond;
    EXPECT_FALSE(watch.expired());
    // After the first answer the lambda and its captured owner are gone although copy still
    // exists.
    respond(Reply{true, "null"});
    EXPECT_TRUE(watch.expired());
    // Answering through the copy after the release must be harmless.
    copy(Reply{true, "null"});
}

// hold_newest keeps at most kHeldKeylessCalls entries and drops from the front; after pushing 0 to
// 39 with a limit of 16, the deque holds 24 through 39 in order.
TEST(BridgeRules, OnlyTheNewestKeylessCallsAreHeld) {
    std::deque<std::unique_ptr<int>> held;
    for (int i = 0; i < 40; ++i) {
        hold_newest(held, std::make_unique<int>(i));
        // The size grows by one per push until the limit, then stays there.
        EXPECT_EQ(held.size(), std::min<size_t>(i + 1, kHeldKeylessCalls));
    }
    // Checked after the loop, which reads the limit generically, because the value check below
    // relies on 16.
    ASSERT_EQ(kHeldKeylessCalls, 16u);
    // held[0] is 40 - 16 + 0 = 24, the oldest survivor.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(*held[i], static_cast<int>(40 - 16 + i)) << "the oldest go first";
}

// Two stages: a first load is judged by its target alone, while a later navigation also needs the
// shown address and the reload flag.
TEST(BridgeRules, TheOwnPageAndWhereItMayGo) {
    // The first load: only the page scheme comes in.
    struct FirstLoad {
        std::optional<std::string_view> target;
        bool own_page;
        NavigationVerdict verdict;
    };
    // On first load any target in the lowercase page scheme is let in, even another host or no
    // path; the uppercase scheme, other schemes, an empty string and no target are refused.
    for (const FirstLoad& c : std::vector<FirstLoad>{
             {"ruvo://localhost/index.html", true, NavigationVerdict::Allow},
             {"ruvo://localhost/index.html?again#x", true, NavigationVerdict::Allow},
             {"ruvo://localhost/", true, NavigationVerdict::Allow},
             {"ruvo://localhost", false, NavigationVerdict::Allow},
             {"ruvo://elsewhere/index.html", false, NavigationVerdict::Allow},
             {"ruvo:", false, NavigationVerdict::Allow},
             {"RUVO://localhost/index.html", false, NavigationVerdict::Refuse},
             {"ruvo://localhost.evil/", false, NavigationVerdict::Allow},
             {"file:///etc/hostname", false, NavigationVerdict::Refuse},
             {"http://127.0.0.1:9/", false, NavigationVerdict::Refuse},
             {"about:blank", false, NavigationVerdict::Refuse},
             {"", false, NavigationVerdict::Refuse},
             {std::nullopt, false, NavigationVerdict::Refuse},
         }) {
        const std::string shown(c.target.value_or("<none>"));
        EXPECT_EQ(decide_navigation(Navigation{c.target}), c.verdict) << shown;
        // is_own_page takes a string, so it is checked only when there is one; it needs the host
        // localhost followed by "/", which rejects the bare host and localhost.evil.
        if (c.target) {
            EXPECT_EQ(is_own_page(*c.target), c.own_page) << shown;
        }
    }
    // After it the document stays whatever the target; only a move to one of
    // its fragments goes on.
    struct Later {
        std::optional<std::string_view> target;
        std::optional<std::string_view> shown;
        bool reload;
        NavigationVerdict verdict;
    };
    // The document shown after the first load, the current address in most rows.
    const std::string_view page = "ruvo://localhost/index.html";
    // Only a move to a fragment of exactly the shown document without reload is allowed, even from
    // #a to #b; dropping the fragment, adding a query, another path or host, or nothing shown is
    // refused.
    for (const Later& c : std::vector<Later>{
             {"ruvo://localhost/index.html#bagian", page, false, NavigationVerdict::Allow},
             {"ruvo://localhost/index.html#", page, false, NavigationVerdict::Allow},
             {"ruvo://localhost/index.html#b", "ruvo://localhost/index.html#a", false, NavigationVerdict::Allow},
             {"ruvo://localhost/index.html#bagian", page, true, NavigationVerdict::Refuse},
             {"ruvo://localhost/index.html", page, false, NavigationVerdict::Refuse},
             {"ruvo://localhost/index.html", page, true, NavigationVerdict::Refuse},
             {"ruvo://localhost/index.html?q=1", page, false, NavigationVerdict::Refuse},
             {"ruvo://localhost/index.html?q=1#x", page, false, NavigationVerdict::Refuse},
             {"ruvo://localhost/lain/", page, false, NavigationVerdict::Refuse},
             {"ruvo://localhost/posts/lain/", page, false, NavigationVerdict::Refuse},
             {"ruvo://host/x", page, false, NavigationVerdict::Refuse},
             {"ruvo://host/x#a", page, false, NavigationVerdict::Refuse},
             {"http://127.0.0.1:9/#a", page, false, NavigationVerdict::Refuse},
             {"ruvo://localhost/index.html#a", std::nullopt, false, NavigationVerdict::Refuse},
             {std::nullopt, page, false, NavigationVerdict::Refuse},
         }) {
        const std::string target(c.target.value_or("<none>"));
        // Unlike the first-load rows, this fills the later fields: true after the target, then the
        // shown address and the reload flag.
        Navigation navigation{c.target, true, c.shown, c.reload};
        EXPECT_EQ(decide_navigation(navigation), c.verdict) << target << (c.reload ? " (reload)" : "");
    }
}

}  // namespace
}  // namespace ruvo::shell
