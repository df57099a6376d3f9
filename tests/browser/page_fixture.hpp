#pragma once
// Real Hugo projects for the page tests, and the user's hands: real mouse
// clicks on elements and real key presses, through the browser harness.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"

namespace ruvo::browser::page {

inline void write(const std::string& path, std::string_view bytes) {
    const std::string folder = path.substr(0, path.rfind('/'));
    g_mkdir_with_parents(folder.c_str(), 0755);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// Runs a shell command line; answers its standard output, failing the test on
// an unsuccessful end.
inline std::string sh(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Every step of every load of a view while the log lives, with the address
// once it is committed.
class LoadLog {
public:
    explicit LoadLog(WebKitWebView* view)
        : view_(view), handler_(g_signal_connect(view, "load-changed", G_CALLBACK(record), &steps)) {}
    ~LoadLog() { g_signal_handler_disconnect(view_, handler_); }
    LoadLog(const LoadLog&) = delete;
    LoadLog& operator=(const LoadLog&) = delete;

    std::vector<std::string> steps;

private:
    static void record(WebKitWebView* view, WebKitLoadEvent event, gpointer steps) {
        auto& log = *static_cast<std::vector<std::string>*>(steps);
        if (event == WEBKIT_LOAD_STARTED) log.push_back("started");
        if (event == WEBKIT_LOAD_COMMITTED) log.push_back(std::string("committed ") + webkit_web_view_get_uri(view));
        if (event == WEBKIT_LOAD_FINISHED) log.push_back("finished");
    }

    WebKitWebView* view_;
    gulong handler_;
};

inline std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

inline std::string article(std::string_view title, std::string_view body = "Isi artikel.\n") {
    return "---\ntitle: " + std::string(title) + "\ndate: 2024-01-02T03:04:05+07:00\ndraft: false\n---\n\n" +
           std::string(body);
}

// A small Hugo site that the real `hugo` accepts.
inline std::string make_project(std::string_view name = "situs", std::string_view theme_line = "") {
    const std::string root = make_temp_dir("ruvo-page-site") + "/" + std::string(name);
    std::string config = "baseURL = 'http://example.org/'\nlanguageCode = 'en-us'\ntitle = 'Situs Uji'\n";
    if (!theme_line.empty()) config += std::string(theme_line) + "\n";
    write(root + "/config.toml", config);
    write(root + "/archetypes/default.md",
          "---\ntitle: \"{{ replace .Name \"-\" \" \" | title }}\"\ndate: {{ .Date }}\ndraft: true\n---\n");
    g_mkdir_with_parents((root + "/content").c_str(), 0755);
    // An empty themes folder: the theme list then loads without a failure notice.
    g_mkdir_with_parents((root + "/themes").c_str(), 0755);
    return root;
}

inline void add_article(const std::string& root, std::string_view section, std::string_view file,
                        std::string_view text) {
    write(root + "/content/" + std::string(section) + "/" + std::string(file), text);
}

// The settings file as the program keeps it, before the session starts.
inline void save_root_setting(Session& session, const std::string& root) {
    write(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json",
          Json{{"hugo_root_path", root}}.dump(2));
}

inline std::string js_string(std::string_view text) { return Json(std::string(text)).dump(); }

inline bool view_active(Session& session, std::string_view id) {
    return session.eval("return document.getElementById(" + js_string(id) + ").classList.contains('active');") ==
           true;
}

inline bool wait_view(Session& session, std::string_view id) {
    return session.wait_for_js("return document.getElementById(" + js_string(id) +
                               ").classList.contains('active');");
}

// Waits until the element's modal is shown and its transitions have ended.
inline bool wait_modal(Session& session, std::string_view id) {
    return session.wait_for_js("const m = document.getElementById(" + js_string(id) +
                               "); return m.classList.contains('show') && "
                               "m.getAnimations({subtree: true}).length === 0;");
}

inline bool wait_modal_hidden(Session& session, std::string_view id) {
    // Hidden, and its backdrop gone: a backdrop still fading out would take the next click.
    const bool hidden = session.wait_for_js(
        "const m = document.getElementById(" + js_string(id) +
        "); return !m.classList.contains('show') && getComputedStyle(m).display === 'none' &&"
        " document.querySelectorAll('.modal-backdrop').length <= document.querySelectorAll('.modal.show').length;");
    if (!hidden) {
        ADD_FAILURE() << session.eval("return [document.querySelectorAll('.modal-backdrop').length,"
                                      " [...document.querySelectorAll('.modal.show')].map(m => m.id)];")
                             .dump();
    }
    return hidden;
}

struct Notice {
    std::string title;
    std::string text;  // the body's text as shown
    std::string html;  // the body's markup
};

inline Notice notice(Session& session) {
    Json v = session.eval(
        "return {title: document.getElementById('notificationModalTitle').textContent,"
        " text: document.getElementById('notificationModalBody').textContent,"
        " html: document.getElementById('notificationModalBody').innerHTML};");
    return Notice{v.value("title", ""), v.value("text", ""), v.value("html", "")};
}

// Waits for the notification dialog to show the given text.
inline bool wait_notice(Session& session, std::string_view text) {
    return session.wait_for_js(
               "return document.getElementById('notificationModal').classList.contains('show') && "
               "document.getElementById('notificationModalBody').textContent.trim() === " +
               js_string(text) + ";") &&
           wait_modal(session, "notificationModal");
}

// Closes the notification dialog with its OK button.
inline void dismiss_notice(Session& session);

// A real mouse click at the middle of the first element matching `selector`;
// returns once the page has dispatched it (its click handlers have run). Each
// step that waits for a frame is a script of its own: a slow frame on a busy
// machine costs a look, never a script's time limit.
inline void click(Session& session, std::string_view selector) {
    const std::string element = "const e = document.querySelector(" + js_string(selector) + ");";
    const std::string frame = " await new Promise((r) => requestAnimationFrame(() => r()));";
    const auto deadline = std::chrono::steady_clock::now() + patience();
    // A long file list draws only the entries near the view: it is scrolled from
    // the top a screenful at a time, as a user would, until the entry shows.
    Json shown = session.eval(element + " if (!e) return null; const entry = e.closest('.tree-file');"
                                        " if (e.getClientRects().length > 0 || !entry) return true;"
                                        " entry.closest('.sidebar-content').scrollTop = 0; return false;");
    ASSERT_FALSE(shown.is_null()) << "no element " << selector;
    while (shown == false && std::chrono::steady_clock::now() < deadline) {
        shown = session.eval(element + frame +
                             " const box = e.closest('.sidebar-content');"
                             " if (e.getClientRects().length > 0) return true;"
                             " if (box.scrollTop + box.clientHeight >= box.scrollHeight) return 'end';"
                             " box.scrollTop += box.clientHeight; return false;");
    }
    // On a busy machine the page may still be laying out what it just showed:
    // the element is clicked where it has stood still for two frames, and a
    // click that met something else (the layout moved after all) is made again.
    const std::string spot = element + frame + frame +
                             " if (!e) return null; const b = e.getBoundingClientRect();"
                             " return [b.x + b.width / 2, b.y + b.height / 2];";
    for (int attempt = 0; attempt < 3; ++attempt) {
        session.eval(element + " if (e) e.scrollIntoView({block: 'nearest'});");
        Json at = session.eval(spot);
        for (Json now = session.eval(spot); now != at; now = session.eval(spot)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << selector << " never stood still";
            at = now;
        }
        ASSERT_TRUE(at.is_array()) << "no element " << selector;
        session.eval(element + " window.__clicked = undefined;"
                               " document.addEventListener('click', (ev) => { window.__clicked = e.contains(ev.target); },"
                               " {capture: true, once: true});");
        session.click(at[0].get<double>(), at[1].get<double>());
        // The listener sees the click first, and the page's handlers run in the same dispatch.
        ASSERT_TRUE(session.wait_for_js("return window.__clicked !== undefined;")) << "click on " << selector << " not seen";
        if (session.eval("return window.__clicked;") == true) return;
    }
    FAIL() << "clicks at " << selector << " kept meeting another element";
}

// Presses one key and returns once the page has seen it released.
inline void key(Session& session, std::string_view name, unsigned modifiers = 0) {
    session.eval(
        "if (!window.__keyCounter) { window.__keyCounter = true; window.__keyups = 0;"
        " document.addEventListener('keyup', () => { window.__keyups++; }, true); }"
        " window.__keysBefore = window.__keyups; return null;");
    session.press_key(name, modifiers);
    ASSERT_TRUE(session.wait_for_js("return window.__keyups > window.__keysBefore;")) << "key " << name << " not seen";
}

inline void dismiss_notice(Session& session) {
    // A modal still fading in ignores its close button.
    EXPECT_TRUE(wait_modal(session, "notificationModal"));
    click(session, "#notificationModal .modal-footer button");
    EXPECT_TRUE(wait_modal_hidden(session, "notificationModal"));
}

// Real key presses for each character of an ASCII text.
inline void type(Session& session, std::string_view text) {
    for (unsigned char c : text) {
        if (c == '\n') {
            key(session, "Return");
            continue;
        }
        const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
        ASSERT_NE(name, nullptr) << "no key for " << c;
        key(session, name);
    }
}

// Clicks into a field, selects its text and types over it.
inline void fill(Session& session, std::string_view id, std::string_view text) {
    click(session, "#" + std::string(id));
    session.eval("const e = document.getElementById(" + js_string(id) + "); e.focus(); e.select();");
    key(session, "BackSpace");
    type(session, text);
}

inline std::string field(Session& session, std::string_view id) {
    return session.eval("return document.getElementById(" + js_string(id) + ").value;").get<std::string>();
}

// A long file list is drawn across frames and marked busy until it is complete.
inline bool wait_list_drawn(Session& session) {
    return session.wait_for_js("return !document.getElementById('file-list').hasAttribute('aria-busy');");
}

// The names shown in the sidebar's file list, or its single note, once drawn
// (the entries stand in blocks, which are list items themselves).
inline Json file_list(Session& session) {
    EXPECT_TRUE(wait_list_drawn(session));
    return session.eval(
        "return [...document.querySelectorAll('#file-list li:not(.file-block)')].map(li => li.textContent.trim());");
}

inline Json options(Session& session, std::string_view id) {
    return session.eval("return [...document.getElementById(" + js_string(id) +
                        ").options].map(o => o.textContent);");
}

// Chooses a section in the sidebar as the user would (select, then change).
inline void choose_section(Session& session, std::string_view section) {
    session.eval("const s = document.getElementById('section-select'); s.focus(); s.value = " + js_string(section) +
                 "; s.dispatchEvent(new Event('change', {bubbles: true}));");
}

inline bool wait_files(Session& session) {
    return session.wait_for_js("return document.querySelectorAll('#file-list a').length > 0;");
}

// Opens an article by a real click on its entry in the file list.
inline void open_article(Session& session, std::string_view file) {
    ASSERT_TRUE(wait_files(session));
    click(session, "#file-list a[data-filename=" + js_string(file) + "]");
    ASSERT_TRUE(wait_view(session, "editor-view"));
    ASSERT_TRUE(session.wait_for_js("return document.activeElement && "
                                    "document.activeElement.closest('.CodeMirror') !== null;"));
}

inline std::string editor_text(Session& session) {
    return session.eval("return easyMDE.value();").get<std::string>();
}

// A session on a project root that is already saved in the settings.
inline void start_on(Session& session, const std::string& root) {
    save_root_setting(session, root);
    session.start();
    ASSERT_TRUE(session.wait_for_js("return document.querySelectorAll('#section-select option').length > 1 || "
                                    "document.getElementById('section-select').options[0].text !== 'Pilih Section...';"));
}

// A session on a project root with one of its articles open in the editor.
inline void start_in_editor(Session& session, const std::string& root, std::string_view section,
                            std::string_view file) {
    ASSERT_NO_FATAL_FAILURE(start_on(session, root));
    ASSERT_NO_FATAL_FAILURE(choose_section(session, section));
    ASSERT_NO_FATAL_FAILURE(open_article(session, file));
}

// A project with one article, posts/a.md, open in the editor with the focus in it.
inline std::string open_project_article(Session& session, std::string_view body = "Awal.\n") {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", body));
    start_in_editor(session, root, "posts", "a.md");
    return root;
}

}  // namespace ruvo::browser::page
