// The shell as the page meets it: the page scheme, the command bridge and its
// refusals, the services, the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/manifest.hpp"
#include "page_fixture.hpp"
#include "support.hpp"

namespace ruvo::browser {
namespace {

std::string sha256(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

// Fetches a page-scheme path from the page and answers {type, size, sha} of the response.
Json fetch_in_page(Session& session, const std::string& path) {
    return session.eval("const response = await fetch(" + json_string("ruvo://localhost" + path) + R"();
        const bytes = await response.arrayBuffer();
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        return { type: response.headers.get('content-type'), size: bytes.byteLength,
                 csp: response.headers.get('content-security-policy'),
                 sha: Array.from(digest, b => b.toString(16).padStart(2, '0')).join('') };)");
}

TEST(PageScheme, EveryEntryServedByteExactWithItsType) {
    Session session;
    const std::map<std::string, std::string> types = {
        {"/index.html", "text/html"},
        {"/css/styles.css", "text/css"},
        {"/js/main.js", "text/javascript"},
        {"/js/shortcut.js", "text/javascript"},
        {"/assets/ruvo.svg", "image/svg+xml"},
        {"/js/easymde.js", "text/javascript"},
        {"/js/purify.min.js", "text/javascript"},
        {"/css/easymde.min.css", "text/css"},
        {"/js/vim.min.js", "text/javascript"},
        {"/js/bootstrap.bundle.min.js", "text/javascript"},
        {"/css/boostrap.min.css", "text/css"},
        {"/css/bootsrap-icons.css", "text/css"},
        {"/fonts/bootstrap-icons.woff2", "application/font-woff"},
        {"/fonts/bootstrap-icons.woff", "application/font-woff"},
    };
    ASSERT_EQ(kPageFileCount, types.size());
    for (size_t i = 0; i < kPageFileCount; ++i) {
        std::string key(kPageFiles[i].key);
        ASSERT_TRUE(types.count(key)) << key;
        std::string file = read_file_bytes(page_folder() + key);
        Json served = fetch_in_page(session, key);
        EXPECT_EQ(served["size"], file.size()) << key;
        EXPECT_EQ(served["sha"], sha256(file)) << key;
        EXPECT_EQ(served["type"], types.at(key)) << key;
        EXPECT_EQ(served["csp"], "script-src 'self'; object-src 'none'; base-uri 'none'") << key;
    }
}

TEST(PageScheme, PathsNotInTheTableAnswerThePage) {
    Session session;
    const std::string page = read_file_bytes(page_folder() + "/index.html");
    const std::string styles = read_file_bytes(page_folder() + "/css/styles.css");
    struct Case {
        const char* path;
        const std::string* body;
        const char* type;
    };
    for (const Case& c : {Case{"/", &page, "text/html"}, Case{"", &page, "text/html"},
                          Case{"/settings", &page, "text/html"}, Case{"/?x", &page, "text/html"},
                          Case{"/#y", &page, "text/html"}, Case{"/index", &page, "text/html"},
                          Case{"/css/missing.css", &page, "text/html"}, Case{"/css/styles.css/", &styles, "text/css"},
                          Case{"/css/%73tyles.css", &styles, "text/css"},
                          Case{"/css/sty%6Ces%2Ecss", &styles, "text/css"},
                          Case{"/css/sty%6ces%2ecss", &styles, "text/css"},
                          Case{"/css/styles.css?v=2", &styles, "text/css"}}) {
        Json served = fetch_in_page(session, c.path);
        EXPECT_EQ(served["sha"], sha256(*c.body)) << c.path;
        EXPECT_EQ(served["type"], c.type) << c.path;
    }
}

TEST(Window, MainWindowFromTheManifest) {
    Session session;
    shell::Window* main = session.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(main->gtk_window)), "ruvo");
    session.eval("document.title = 'something else'; return null;");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(main->gtk_window)), "ruvo");
    EXPECT_EQ(session.eval("return window.innerWidth;"), 1366);
    EXPECT_EQ(session.eval("return window.innerHeight;"), 768);
    EXPECT_EQ(session.eval("return location.href;"), "ruvo://localhost/index.html");
    EXPECT_TRUE(g_file_test((session.data_dir() + "/com.tovarel.ruvo").c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_EQ(session.eval("return typeof __NATIVE__.core.invoke + typeof __NATIVE__.dialog.open;"),
              "functionfunction");
    // Before the page paints, the view shows the page's own background, not a light one.
    GdkRGBA shown{};
    webkit_web_view_get_background_color(main->view, &shown);
    const std::string rgb = "rgb(" + std::to_string(std::lround(shown.red * 255)) + ", " +
                            std::to_string(std::lround(shown.green * 255)) + ", " +
                            std::to_string(std::lround(shown.blue * 255)) + ")";
    EXPECT_EQ(session.eval("return getComputedStyle(document.body).backgroundColor;"), rgb);
    EXPECT_EQ(shown.alpha, 1.0);
}

// Sends a raw bridge message from the page of `label`; `key` null sends none.
std::string raw_call(const std::string& key_literal, const std::string& command) {
    return "window.webkit.messageHandlers.ruvo.postMessage({key: " + key_literal + ", cmd: " + json_string(command) +
           ", payload: '{}'}).then(a => { window.__answers.push(a); });";
}

TEST(Bridge, RequestsWithoutTheKeyGetNoAnswer) {
    Session session;
    // Answers come back in call order, so once the later, keyed call has been
    // answered, an answer to the earlier ones would have arrived too.
    Json result = session.eval("window.__answers = [];" + raw_call("'wrong-key'", "muat_konfigurasi") +
                               raw_call("undefined", "muat_konfigurasi") + raw_call("null", "no_such") + R"(
        let done;
        try { done = await __NATIVE__.core.invoke('no_such_command'); } catch (error) { done = error; }
        return { done, answers: window.__answers };)");
    EXPECT_EQ(result["done"], "Command no_such_command not found");
    EXPECT_EQ(result["answers"], Json::array());
}

// A page without the key may post without end; only the newest few are held.
// Letting one go settles its promise with nothing (the web view does that when
// the last reference to a reply goes): no command ran, no text came back.
TEST(Bridge, KeylessRequestsHeldAreFewAndNoneIsAnswered) {
    Session session;
    Json result = session.eval(R"(
        window.__settled = [];
        for (let i = 0; i < 200; i++) {
          window.webkit.messageHandlers.ruvo.postMessage({cmd: 'muat_konfigurasi', payload: '{}'}).then(
            a => window.__settled.push([i, a === undefined ? 'nothing' : String(a)]),
            e => window.__settled.push([i, 'rejected: ' + e]));
        }
        let done;
        try { done = await __NATIVE__.core.invoke('no_such_command'); } catch (error) { done = error; }
        return done;)");
    EXPECT_EQ(result, "Command no_such_command not found");
    const size_t held = session.window()->unanswered.size();
    EXPECT_EQ(held, 16u);
    ASSERT_TRUE(session.wait_for_js("return window.__settled.length >= 184;"));
    // A round trip: any further settling would have come by now.
    session.eval("return null;");
    const Json settled = session.eval("return window.__settled;");
    ASSERT_EQ(settled.size(), 200u - held);
    for (size_t i = 0; i < settled.size(); ++i) {
        EXPECT_EQ(settled[i], (Json{i, "nothing"})) << "the oldest go first";
    }
    // The page's own calls go on as before.
    EXPECT_EQ(session.eval("return typeof (await __NATIVE__.core.invoke('muat_konfigurasi'));"), "object");
}

// What the bridge answers to arguments holding a lone half of a UTF-16 pair,
// which the page's JSON writer sends as a lone escape.
const char* const kLoneHalf =
    "invalid arguments: parse error at line 1, column 25: syntax error while parsing value - invalid string: "
    "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";

TEST(Bridge, RefusalsAndBuiltIns) {
    Session session;
    shell::DialogTestHooks hooks;
    hooks.open = [](const shell::PickerOptions& options) -> Json {
        return options.directory && !options.multiple && options.title == "Judul" ? Json("/tmp/chosen") : Json("wrong");
    };
    session.answer_dialogs(hooks);
    auto outcome = [&](const std::string& call) {
        return session.eval("try { return {ok: await " + call + "}; } catch (error) { return {error}; }");
    };
    struct Case {
        std::string call;
        Json expected;
    };
    for (const Case& c : std::vector<Case>{
             {"__NATIVE__.core.invoke('Muat_konfigurasi', {})", {{"error", "Command Muat_konfigurasi not found"}}},
             {"__NATIVE__.core.invoke('muat_konfigurasi ', {})", {{"error", "Command muat_konfigurasi  not found"}}},
             {"__NATIVE__.dialog.open({directory: true, multiple: false, title: 'Judul', defaultPath: null})",
              {{"ok", "/tmp/chosen"}}},
             {"__NATIVE__.core.invoke('plugin:window|title', {})", {{"ok", "ruvo"}}},
             {"__NATIVE__.core.invoke('plugin:app|name', {})", {{"ok", "ruvo"}}},
             {"__NATIVE__.core.invoke('plugin:app|version', {})", {{"ok", "0.1.1"}}},
             {"__NATIVE__.core.invoke('plugin:app|identifier', {})", {{"ok", "com.tovarel.ruvo"}}},
             {"__NATIVE__.core.invoke('plugin:window|set_title', {title: 'x'})",
              {{"error", "Command plugin:window|set_title not allowed by ACL"}}},
             {"__NATIVE__.opener.openUrl('https://example.com/')",
              {{"error", "Command plugin:opener|open_url not allowed by ACL"}}},
             {"__NATIVE__.opener.openPath('/tmp')", {{"error", "Command plugin:opener|open_path not allowed by ACL"}}},
             {"__NATIVE__.core.invoke('plugin:window|inner_size', {})",
              {{"error", "Command plugin:window|inner_size is allowed but not available in this shell"}}},
             // Arguments that cannot be read say so, for commands and built-ins alike.
             {"__NATIVE__.core.invoke('simpan_konten', {hugoRootPath: 'a\\uD83D'})", {{"error", kLoneHalf}}},
             {"__NATIVE__.core.invoke('plugin:app|name', {hugoRootPath: 'a\\uD83D'})", {{"error", kLoneHalf}}},
             {"__NATIVE__.core.invoke('plugin:window|set_title', {title: 'a\\uD83D'})",
              {{"error", "Command plugin:window|set_title not allowed by ACL"}}},
         }) {
        EXPECT_EQ(outcome(c.call), c.expected) << c.call;
    }
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(session.window()->gtk_window)), "ruvo");
}

TEST(Bridge, OtherWindowsGetNeitherCommandsNorBuiltIns) {
    Session session;
    bool closed = false, destroyed = false;
    Status opened = session.app().windows().create_window(
        WindowRequest{"hugo-live", "ruvo://localhost/index.html", "Hugo Live", 800, 600}, [&](WindowEvent event) {
            if (event == WindowEvent::CloseRequested) closed = true;
            if (event == WindowEvent::Destroyed) destroyed = true;
        });
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_FALSE(session.app().windows().create_window(WindowRequest{"hugo-live", "about:blank", "x", 10, 10}, {}).ok());
    ASSERT_TRUE(session.wait_for_load("hugo-live"));
    EXPECT_EQ(session.eval("return typeof window.__NATIVE__;", "hugo-live"), "undefined");

    // Even with the right key, another window's page reaches no command.
    const std::string key = json_string(session.app().bridge_key());
    Json answers = session.eval("window.__answers = [];" + raw_call(key, "muat_konfigurasi") +
                                    raw_call(key, "plugin:window|title") + raw_call(key, "plugin:dialog|open") +
                                    raw_call(key, "no_such") + R"(
        await new Promise(resolve => { const t = setInterval(() => {
            if (window.__answers.length === 4) { clearInterval(t); resolve(); } }, 10); });
        return window.__answers;)",
                                "hugo-live");
    EXPECT_EQ(answers, (Json{"0\"Command muat_konfigurasi not allowed by ACL\"",
                             "0\"Command plugin:window|title not allowed by ACL\"",
                             "0\"Command plugin:dialog|open not allowed by ACL\"", "0\"Command no_such not found\""}));

    gtk_window_close(GTK_WINDOW(session.window("hugo-live")->gtk_window));
    EXPECT_TRUE(session.wait_until([&] { return session.window("hugo-live") == nullptr; }));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(destroyed);
    EXPECT_NE(session.window("main"), nullptr);
}

// Only the page's own script files run in it: script added to the page as text,
// as an event-handler attribute or as a javascript: address is refused.
TEST(OwnPage, InlineScriptIsRefusedWhileThePageItselfRuns) {
    Session session;
    EXPECT_EQ(session.eval("return [typeof easyMDE, typeof DOMPurify, typeof bootstrap];"),
              (Json{"object", "function", "object"}));
    Json result = session.eval(R"js(
        window.__ran = [];
        window.__refused = [];
        document.addEventListener('securitypolicyviolation',
          e => window.__refused.push(e.effectiveDirective + ' ' + e.disposition));
        const inline = document.createElement('script');
        inline.textContent = 'window.__ran.push("script")';
        document.body.append(inline);
        document.body.insertAdjacentHTML('beforeend',
          '<img id="inline-handler" src="does-not-exist.png" onerror="window.__ran.push(\'handler\')">' +
          '<a id="inline-link" href="javascript:window.__ran.push(\'link\')">x</a>');
        document.getElementById('inline-link').click();
        let evaluated = 'no';
        try { evaluated = eval('"yes"'); } catch (error) { evaluated = error.name; }
        await new Promise(resolve => {
          const img = document.getElementById('inline-handler');
          if (img.complete) resolve(); else img.addEventListener('error', resolve);
        });
        await new Promise(resolve => setTimeout(resolve, 100));
        return { ran: window.__ran, refused: window.__refused.sort(), evaluated };)js");
    EXPECT_EQ(result["ran"], Json::array());
    EXPECT_EQ(result["evaluated"], "EvalError");
    // Refused by the policy itself: the handler, the eval, the script and the address.
    EXPECT_EQ(result["refused"], (Json{"script-src enforce", "script-src-attr enforce", "script-src-elem enforce",
                                       "script-src-elem enforce"}));
}

// The page holds the writer's unsaved work in memory; once it has loaded,
// nothing navigates it away or loads it again. A move to one of its own
// fragments loads nothing and goes on.
TEST(OwnPage, NoNavigationLeavesOrReloadsThePage) {
    Session session;
    page::LoadLog loads(session.window()->view);
    session.eval("window.__marker = 'still here'; return null;");
    for (const char* go : {
             "location.href = 'file:///etc/hostname'",
             "location.href = 'http://127.0.0.1:9/'",
             "location.href = 'about:blank'",
             "location.href = 'lain/'",
             "location.href = '/posts/lain/'",
             "location.href = '//host/x'",
             "location.href = '?q=1'",
             "location.href = 'ruvo://localhost/lain/'",
             "location.href = 'ruvo://host/index.html'",
             "location.href = 'ruvo://localhost/index.html?again'",
             "location.href = 'ruvo://localhost/index.html'",
             "location.reload()",
         }) {
        // The page's next task runs after the navigation has been asked for; one
        // let through would have started a load by the round trips that follow.
        session.eval(std::string(go) + "; await new Promise(r => setTimeout(r, 0)); return null;");
        EXPECT_EQ(session.eval("return window.__marker || null;"), "still here") << go;
        EXPECT_EQ(session.eval("return location.href;"), "ruvo://localhost/index.html") << go;
        EXPECT_EQ(loads.steps, std::vector<std::string>{}) << go;
    }
    session.eval("location.href = '#bagian'; return null;");
    EXPECT_EQ(session.eval("return [location.href, window.__marker];"),
              (Json{"ruvo://localhost/index.html#bagian", "still here"}));
    session.eval("location.href = 'ruvo://localhost/index.html#lain'; return null;");
    EXPECT_EQ(session.eval("return location.hash;"), "#lain");
    // With a fragment in the address, a reload still stays refused.
    session.eval("location.reload(); await new Promise(r => setTimeout(r, 0)); return null;");
    EXPECT_EQ(session.eval("return window.__marker || null;"), "still here");
    EXPECT_EQ(loads.steps, std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvo::browser
