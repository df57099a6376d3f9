// Vim mode in the real window: the key map's loading, the page's command line
// and its ex commands, searches, and switching off, all with real key presses.
#include <gtest/gtest.h>

#include <string>

#include <webkit2/webkit2.h>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

constexpr const char* kArticle = "/content/posts/a.md";

void switch_vim_on(Session& session) {
    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return isVimActive && easyMDE.codemirror.getOption('keyMap') === 'vim';"));
}

// Leaves insert mode with a change typed, so that a save is visible in the file.
void type_in_insert_mode(Session& session, std::string_view text) {
    key(session, "i");
    ASSERT_TRUE(session.wait_for_js("return document.querySelector('.vim-status').textContent === '-- INSERT --';"));
    type(session, text);
    key(session, "Escape");
    ASSERT_TRUE(session.wait_for_js("return document.querySelector('.vim-status').textContent === '-- NORMAL --';"));
}

void open_prompt(Session& session, std::string_view key_name, std::string_view label) {
    key(session, key_name);
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('vim-dialog').classList.contains('active') &&"
                                    " document.activeElement.id === 'vim-dialog-input';"));
    EXPECT_EQ(session.eval("return document.getElementById('vim-dialog-label').textContent;"), std::string(label));
}

bool prompt_open(Session& session) {
    return session.eval("return document.getElementById('vim-dialog').classList.contains('active');") == true;
}

bool wait_prompt_closed_in_editor(Session& session) {
    return session.wait_for_js("return !document.getElementById('vim-dialog').classList.contains('active') &&"
                               " document.activeElement.closest('.CodeMirror') !== null;");
}

bool notice_shown(Session& session) {
    return session.eval("return document.getElementById('notificationModal').classList.contains('show');") == true;
}

// Any native question would be a fault here: the test fails on it instead of hanging.
void refuse_questions(Session& session) {
    session.answer_dialogs({.open = nullptr, .save = nullptr, .message = [](const shell::MessageOptions& options) {
        ADD_FAILURE() << "unexpected message box: " << options.message;
        return false;
    }});
}

// Puts the cursor at the start of the article's first line of text.
const char* kCursorToText =
    "const cm = easyMDE.codemirror; let l = 0;"
    " while (l < cm.lineCount() - 1 && cm.getLine(l).trim() === '') l++;"
    " cm.setCursor({line: l, ch: 0}); return l;";

const char* kScriptCount = "return document.querySelectorAll('script[src=\"js/vim.min.js\"]').length;";

// Counts the main window's requests for the key map script, as the web view starts them.
struct KeyMapRequests {
    int count = 0;
    static void started(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
        const std::string uri = webkit_uri_request_get_uri(request);
        if (uri.ends_with("/js/vim.min.js")) ++static_cast<KeyMapRequests*>(data)->count;
    }
};

TEST(Vim, OnlyTheFirstSwitchLoadsTheKeyMap) {
    KeyMapRequests requests;  // outlives the session that reports to it
    Session session(false);
    open_project_article(session);
    g_signal_connect(session.window()->view, "resource-load-started", G_CALLBACK(KeyMapRequests::started),
                     &requests);
    EXPECT_EQ(session.eval(kScriptCount), 0);
    EXPECT_EQ(session.eval("return typeof CodeMirror === 'undefined' || !CodeMirror.Vim;"), true);

    switch_vim_on(session);
    EXPECT_EQ(session.eval("return vimScriptLoaded && CodeMirror === easyMDE.codemirror.constructor &&"
                           " typeof CodeMirror.Vim.handleKey === 'function';"),
              true);
    EXPECT_EQ(requests.count, 1);
    // The key map announces its normal mode before the page listens: nothing shown yet.
    EXPECT_EQ(session.eval("return document.querySelector('.vim-status').textContent;"), "");

    // Later switches from outside the editor: off, on, off, on.
    session.eval("document.activeElement.blur(); return null;");
    for (int i = 0; i < 4; ++i) {
        key(session, "v", GDK_MOD1_MASK);
        ASSERT_TRUE(session.wait_for_js(std::string("return isVimActive === ") + (i % 2 == 1 ? "true;" : "false;")));
    }
    // A later activation shows the normal mode at once, through the listener kept from before.
    EXPECT_EQ(session.eval("return document.querySelector('.vim-status').textContent;"), "-- NORMAL --");
    EXPECT_EQ(session.eval(kScriptCount), 1);
    EXPECT_EQ(requests.count, 1);
    EXPECT_EQ(session.eval("return document.querySelectorAll('#vim-dialog').length;"), 1);
    g_signal_handlers_disconnect_by_data(session.window()->view, &requests);
}

TEST(Vim, TwoQuickSwitchesBeforeTheLoadLoadTwiceAndLeaveVimOn) {
    Session session(false);
    open_project_article(session);
    // The key map's arrival is held back, as a slow load would be, until both presses are in.
    session.eval(
        "window.__heldScripts = [];"
        " document.head.appendChild = (node) => { window.__heldScripts.push(node); return node; };"
        " return null;");
    key(session, "v", GDK_MOD1_MASK);
    key(session, "v", GDK_MOD1_MASK);
    EXPECT_EQ(session.eval("return [window.__heldScripts.length, vimScriptLoaded, isVimActive];"),
              Json::array({2, false, false}));
    session.eval("delete document.head.appendChild;"
                 " for (const s of window.__heldScripts) document.head.appendChild(s); return null;");
    ASSERT_TRUE(session.wait_for_js("return vimScriptLoaded && isVimActive;"));
    EXPECT_EQ(session.eval(kScriptCount), 2);
    EXPECT_EQ(session.eval("return [easyMDE.codemirror.getOption('keyMap'),"
                           " document.getElementById('vim-btn-text').textContent,"
                           " document.getElementById('btn-toggle-vim').classList.contains('btn-success')];"),
              Json::array({"vim", "Vim On", true}));
    EXPECT_FALSE(notice_shown(session));
}

TEST(Vim, QLeavesTheEditorWithoutSavingOrAsking) {
    Session session(false);
    refuse_questions(session);
    const std::string root = open_project_article(session);
    const std::string before = read_file_bytes(root + kArticle);
    switch_vim_on(session);
    type_in_insert_mode(session, "Q");
    ASSERT_NE(editor_text(session).find("QAwal."), std::string::npos);

    open_prompt(session, "colon", "Vim:");
    type(session, "q\n");
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_FALSE(view_active(session, "editor-view"));
    EXPECT_FALSE(prompt_open(session));
    EXPECT_EQ(session.eval("return [currentOpenFile, currentSection,"
                           " document.getElementById('section-select').value,"
                           " document.querySelectorAll('#file-list li').length];"),
              Json::array({nullptr, nullptr, "", 0}));
    EXPECT_FALSE(notice_shown(session));
    EXPECT_EQ(read_file_bytes(root + kArticle), before);
}

TEST(Vim, WqAndXAfterAFailedSaveShowTheFailureAndStayOnTheArticle) {
    for (const char* command : {"wq", "x"}) {
        SCOPED_TRACE(command);
        Session session(false);
        refuse_questions(session);
        const std::string root = open_project_article(session);
        switch_vim_on(session);
        type_in_insert_mode(session, "W");
        // The article's folder goes away behind the editor's back.
        sh("rm -rf " + quote(root + "/content/posts"));

        open_prompt(session, "colon", "Vim:");
        type(session, std::string(command) + "\n");
        ASSERT_TRUE(session.wait_for_js(
            "return document.getElementById('notificationModal').classList.contains('show') &&"
            " document.getElementById('notificationModalBody').textContent.startsWith('Gagal menyimpan: ');"));
        EXPECT_EQ(notice(session).title, "Error");
        // The command ends as soon as the failure is shown: it left nothing, the unsaved text is still there.
        EXPECT_TRUE(view_active(session, "editor-view"));
        EXPECT_FALSE(view_active(session, "placeholder-view"));
        EXPECT_EQ(session.eval("return [currentOpenFile, currentSection];"), Json::array({"a.md", "posts"}));
        EXPECT_NE(editor_text(session).find("WAwal."), std::string::npos);
        EXPECT_FALSE(exists(root + kArticle));

        // Once the folder is back, the same command saves and leaves.
        dismiss_notice(session);
        sh("mkdir -p " + quote(root + "/content/posts"));
        session.eval("easyMDE.codemirror.focus(); return null;");
        open_prompt(session, "colon", "Vim:");
        type(session, std::string(command) + "\n");
        ASSERT_TRUE(wait_view(session, "placeholder-view"));
        EXPECT_NE(read_file_bytes(root + kArticle).find("WAwal."), std::string::npos);
    }
}

TEST(Vim, XSavesAndLeaves) {
    Session session(false);
    refuse_questions(session);
    const std::string root = open_project_article(session);
    switch_vim_on(session);
    type_in_insert_mode(session, "X");

    open_prompt(session, "colon", "Vim:");
    type(session, "x\n");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_EQ(session.eval("return currentOpenFile;"), nullptr);
    EXPECT_NE(read_file_bytes(root + kArticle).find("XAwal."), std::string::npos);
}

TEST(Vim, TheBackwardSearchPromptIsACommandLineWhereWSaves) {
    Session session(false);
    refuse_questions(session);
    const std::string root = open_project_article(session, "Awal w w.\n");
    switch_vim_on(session);
    type_in_insert_mode(session, "B");
    const Json cursor_before = session.eval("const c = easyMDE.codemirror.getCursor(); return [c.line, c.ch];");

    open_prompt(session, "question", "Vim:");
    type(session, "w\n");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_NE(read_file_bytes(root + kArticle).find("BAwal w w."), std::string::npos);
    // Saved instead of searched: the cursor stayed and nothing is marked.
    // The key map's callback never ran: no search moved the cursor.
    EXPECT_EQ(session.eval("const c = easyMDE.codemirror.getCursor(); return [c.line, c.ch];"), cursor_before);
    EXPECT_TRUE(view_active(session, "editor-view"));
}

// Keys typed as one burst, with no wait between them (a typist's 10 to 30 ms):
// every key after ":" or "/" reaches the prompt, in order.
TEST(Vim, CommandsAndSearchesTypedAsOneBurstArriveWhole) {
    struct Case {
        std::vector<std::string> keys;
        bool saved;
        const char* view;
    };
    for (const Case& c : {Case{{"colon", "w", "Return"}, true, "editor-view"},
                          Case{{"colon", "w", "q", "Return"}, true, "placeholder-view"},
                          Case{{"slash", "k", "u", "c", "i", "n", "g", "Return"}, false, "editor-view"}}) {
        SCOPED_TRACE(c.keys.size());
        Session session(false);
        refuse_questions(session);
        const std::string root = open_project_article(session, "satu kucing dua\n");
        switch_vim_on(session);
        type_in_insert_mode(session, "B");
        const std::string before = read_file_bytes(root + kArticle);
        for (const std::string& name : c.keys) session.press_key(name);
        if (c.saved) {
            ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
            EXPECT_NE(read_file_bytes(root + kArticle).find("Bsatu kucing dua"), std::string::npos);
        } else {
            // The search found its word: the cursor stands on it.
            ASSERT_TRUE(session.wait_for_js("const c = easyMDE.codemirror.getCursor();"
                                            " return easyMDE.codemirror.getLine(c.line).startsWith('kucing', c.ch);"));
            EXPECT_EQ(read_file_bytes(root + kArticle), before);
        }
        ASSERT_TRUE(wait_view(session, c.view));
        EXPECT_FALSE(prompt_open(session));
        EXPECT_EQ(editor_text(session).find(":w"), std::string::npos);
    }
}

TEST(Vim, EscapeInASearchKeepsThePatternAndItsMarks) {
    Session session(false);
    open_project_article(session, "satu kucing dua kucing tiga\n");
    switch_vim_on(session);
    const int line = session.eval(kCursorToText).get<int>();

    open_prompt(session, "slash", "Search:");
    type(session, "kucing");
    // The key map marks the matches as the pattern is typed.
    ASSERT_TRUE(session.wait_for_js("return document.querySelectorAll('.CodeMirror .cm-searching').length >= 2;"));
    key(session, "Escape");
    ASSERT_TRUE(wait_prompt_closed_in_editor(session));
    EXPECT_GE(session.eval("return document.querySelectorAll('.CodeMirror .cm-searching').length;").get<int>(), 2);
    EXPECT_TRUE(view_active(session, "editor-view"));
    EXPECT_TRUE(session.eval("return isVimActive;") == true);

    // The pattern is still the current search: n moves from match to match.
    session.eval(kCursorToText);
    const std::string at = "const c = easyMDE.codemirror.getCursor(); return c.line === " + std::to_string(line) +
                           " && c.ch === ";
    key(session, "n");
    ASSERT_TRUE(session.wait_for_js(at + "5;"));
    key(session, "n");
    ASSERT_TRUE(session.wait_for_js(at + "16;"));
}

TEST(Vim, UpDownCtrlUAndBackspaceOnEmptyCloseTheCommandLineWithoutRunningIt) {
    Session session(false);
    refuse_questions(session);
    const std::string root = open_project_article(session);
    switch_vim_on(session);
    type_in_insert_mode(session, "U");
    const std::string before = read_file_bytes(root + kArticle);

    struct Case {
        const char* key;
        unsigned modifiers;
        const char* typed;
    };
    for (const Case& c : {Case{"Up", 0, "w"}, Case{"Down", 0, "w"}, Case{"u", GDK_CONTROL_MASK, "wq"},
                          Case{"BackSpace", 0, ""}}) {
        SCOPED_TRACE(c.key);
        open_prompt(session, "colon", "Vim:");
        type(session, c.typed);
        key(session, c.key, c.modifiers);
        ASSERT_TRUE(wait_prompt_closed_in_editor(session));
        EXPECT_TRUE(view_active(session, "editor-view"));
        EXPECT_FALSE(notice_shown(session));
        EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
    }
    EXPECT_EQ(read_file_bytes(root + kArticle), before);
    EXPECT_NE(editor_text(session).find("UAwal."), std::string::npos);
}

TEST(Vim, SwitchingOffInInsertModeEmptiesTheStatusAndRestoresTheDefaultKeys) {
    Session session(false);
    open_project_article(session);
    switch_vim_on(session);
    key(session, "i");
    ASSERT_TRUE(session.wait_for_js("return document.querySelector('.vim-status').textContent === '-- INSERT --';"));

    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return !isVimActive;"));
    EXPECT_EQ(session.eval("const s = document.querySelector('.vim-status'); return [s.textContent,"
                           " easyMDE.codemirror.getOption('keyMap'),"
                           " document.getElementById('vim-btn-text').textContent,"
                           " document.getElementById('btn-toggle-vim').classList.contains('btn-outline-secondary')];"),
              Json::array({"", "default", "Vim Off", true}));

    // Escape is the editor's again, and letters are text, not Vim commands.
    session.eval(kCursorToText);
    key(session, "Escape");
    type(session, "xdd");
    EXPECT_NE(editor_text(session).find("xddAwal."), std::string::npos);
    EXPECT_EQ(session.eval("return document.querySelector('.vim-status').textContent;"), "");
}

}  // namespace
}  // namespace ruvo::browser
