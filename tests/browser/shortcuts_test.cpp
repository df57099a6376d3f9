// Keyboard shortcuts and Vim mode, with real key presses sent to the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <string>

#include "../unit/support.hpp"
#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// A stand-in `hugo`, first on the search path: it writes its process id and
// sleeps, so the preview's server is a process the test can watch.
class FakeHugo {
public:
    // The script records its own shell process id ($$) and then execs sleep, so the recorded id
    // stays the id of the sleeping process. The test can therefore signal and watch that exact
    // process.
    FakeHugo() : folder_(make_temp_dir("ruvo-fake-hugo")) {
        write(folder_ + "/hugo", "#!/bin/sh\necho $$ > " + quote(pid_file()) + "\nexec sleep 90\n");
        sh("chmod +x " + quote(folder_ + "/hugo"));
        // Putting the folder first on the search path means a lookup of hugo by name finds this
        // script before any real one. The override is held in path_, alongside this object.
        path_.emplace("PATH", (folder_ + ":" + g_getenv("PATH")).c_str());
    }
    // Cleanup runs only when the pid file gave a positive id and that process is not already gone.
    // SIGKILL cannot be caught, and waitpid then collects the ended process so it does not linger
    // as a zombie.
    ~FakeHugo() {
        // A test that failed half-way leaves no server behind.
        if (const pid_t child = pid(); child > 0 && !gone(child)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    // Copying is removed so that only one object owns the folder and the cleanup of the server it
    // started.
    FakeHugo(const FakeHugo&) = delete;
    FakeHugo& operator=(const FakeHugo&) = delete;

    std::string pid_file() const { return folder_ + "/pid"; }
    // Returns 0 while the pid file is missing or still empty, which callers read as "not started
    // yet". Otherwise stol parses the leading number: "4321\n" gives 4321, and the newline is
    // ignored.
    pid_t pid() const {
        const std::string text = exists(pid_file()) ? read_file_bytes(pid_file()) : "";
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
    // Ended and reaped: a zombie would still take the signal test.
    static bool gone(pid_t child) { return ::kill(child, 0) != 0 && errno == ESRCH; }

private:
    // The temporary folder that holds both the hugo script and the pid file it writes.
    std::string folder_;
    // This is optional so the environment override can be made in the constructor body, after the
    // script file exists.
    std::optional<test::ScopedEnv> path_;
};

// Counts the page loads that start in a web view (a reload is one).
struct LoadCounter {
    // The number of WEBKIT_LOAD_STARTED events seen since the handler was connected; other load
    // stages are ignored.
    int started = 0;
    // This is static so it can be passed as a plain GObject signal callback. The data pointer must
    // be a LoadCounter that stays alive while the handler is connected.
    static void changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_STARTED) ++static_cast<LoadCounter*>(data)->started;
    }
};

// What the page shows: which view, the sidebar, dialogs, Vim mode, the focus.
Json page_state(Session& session) {
    // The body runs as a script function, so it must return its value. The result is one JSON
    // object, so two snapshots can be compared with a single equality check.
    return session.eval(
        "return {views: [...document.querySelectorAll('.view.active, [id$=\"-view\"].active')].map(v => v.id),"
        " body: document.body.className,"
        " modals: [...document.querySelectorAll('.modal.show')].map(m => m.id),"
        " vim: isVimActive, focus: document.activeElement ? document.activeElement.id : null,"
        " meta: document.getElementById('metadata-section').className,"
        " href: location.href};");
}

// Control+Space flips the body's sidebar-hidden class each time it is pressed. Adding Shift to
// Control+S still saves the article. The typed X lands before the existing text, so the saved file
// holds "XAwal.". An unchanged location shows that saving did not navigate away from the page.
TEST(Shortcuts, CtrlSpaceTogglesTheSidebarAndCtrlSSavesWithOrWithoutShift) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", "Awal.\n"));
    Session session(false);
    start_on(session, root);
    key(session, "space", GDK_CONTROL_MASK);
    EXPECT_EQ(session.eval("return document.body.classList.contains('sidebar-hidden');"), true);
    key(session, "space", GDK_CONTROL_MASK);
    EXPECT_EQ(session.eval("return document.body.classList.contains('sidebar-hidden');"), false);

    choose_section(session, "posts");
    open_article(session, "a.md");
    type(session, "X");
    key(session, "S", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_NE(read_file_bytes(root + "/content/posts/a.md").find("XAwal."), std::string::npos);
    EXPECT_EQ(session.eval("return location.href;"), "ruvo://localhost/index.html");
}

// The git status button is hidden, yet its shortcuts still work. Control+K with no file open
// reports that no file is active, and Control+M opens the commit dialog with the message prefilled
// for all content.
TEST(Shortcuts, GitShortcutsActWhileTheirButtonsAreHidden) {
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    // Waiting until the page has hidden the button makes sure the keys are pressed in the
    // hidden-button state this test is about.
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('status-git-btn').style.display === 'none';"));
    key(session, "k", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_notice(session, "Tidak ada file aktif!"));
    // The notice is closed first so that the commit dialog is the only modal left showing.
    dismiss_notice(session);
    key(session, "m", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
    EXPECT_EQ(field(session, "gitCommitMessage"), "Update semua konten");
}

// Control+R opens a second window labelled hugo-live and starts the hugo found on the search path,
// all within the same page, without a reload.
TEST(Shortcuts, CtrlROpensThePreviewWithoutReloadingThePage) {
    LoadCounter loads;  // outlives the session that reports to it
    FakeHugo hugo;
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    // A marker on the page's window object. Any reload would erase it, so finding it again later
    // proves the page stayed the same.
    session.eval("window.__samePage = 'yes'; return null;");
    // The handler is connected only after startup, so the first load of the page is not counted.
    g_signal_connect(session.window()->view, "load-changed", G_CALLBACK(LoadCounter::changed), &loads);

    key(session, "r", GDK_CONTROL_MASK);
    // The test waits for both the window and the pid file, because the script writes its id on its
    // own schedule after the window appears.
    ASSERT_TRUE(session.wait_until([&] { return session.window("hugo-live") != nullptr && hugo.pid() > 0; }));
    const pid_t server = hugo.pid();
    EXPECT_FALSE(FakeHugo::gone(server));

    // While the preview is open, Ctrl+Shift+R asks again, and the page shows the refusal.
    key(session, "R", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // Only the start of the text is fixed; the rest of the message is error detail that can vary.
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModal').classList.contains('show') &&"
        " document.getElementById('notificationModalBody').textContent.startsWith("
        "'Gagal menjalankan Hugo live: Gagal membuka window hugo live: ');"));
    EXPECT_EQ(session.eval("return window.__samePage;"), "yes");
    EXPECT_EQ(loads.started, 0);
    // Exactly two windows, the main one and a single preview, show that the second request opened
    // nothing new.
    EXPECT_EQ(session.app().windows().all().size(), 2u);
    // An unchanged id means no second server was started.
    EXPECT_EQ(hugo.pid(), server);
    g_signal_handlers_disconnect_by_data(session.window()->view, &loads);

    // Closing the preview window must end its server; the wait below gives the process the full
    // patience period to disappear.
    gtk_window_close(GTK_WINDOW(session.window("hugo-live")->gtk_window));
    ASSERT_TRUE(session.wait_until([&] { return session.window("hugo-live") == nullptr; }));
    EXPECT_TRUE(session.wait_until([&] { return FakeHugo::gone(server); }));
}

TEST(Shortcuts, CtrlGRunsTheStatusCheckWhileItsButtonIsHidden) {
    // A C locale keeps git's messages untranslated, so the English "not a git repository" text can
    // be matched. The fresh project has no repository, so the status check fails.
    test::ScopedEnv untranslated("LC_ALL", "C");
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('status-git-btn').style.display === 'none';"));
    key(session, "g", GDK_CONTROL_MASK);
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModal').classList.contains('show') &&"
        " document.getElementById('notificationModalTitle').textContent === 'Error';"));
    const Notice shown = notice(session);
    // An rfind starting at position 0 that returns 0 is a prefix test.
    EXPECT_EQ(shown.text.rfind("Error:", 0), 0u) << shown.text;
    EXPECT_NE(shown.text.find("git status"), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("not a git repository"), std::string::npos) << shown.text;
    // The git output must appear in exactly one pre.git-output block.
    EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody pre.git-output').length;"), 1);
}

TEST(Shortcuts, AltVAndAltIWorkFromAFieldAndOutsideOne) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", "Awal.\n"));
    Session session(false);
    start_on(session, root);
    // No article open and nothing focused: the hidden editor's Vim mode still switches.
    session.eval("document.activeElement.blur(); return null;");
    // This first switch loads the Vim key map script as well, which is why vimScriptLoaded is also
    // checked.
    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return isVimActive && vimScriptLoaded;"));
    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return !isVimActive;"));

    choose_section(session, "posts");
    open_article(session, "a.md");
    // CodeMirror clamps ch to the length of the line. The cursor is therefore read back rather
    // than assumed to be {lastLine, 2}: on an empty last line it becomes ch 0.
    session.eval("easyMDE.codemirror.setCursor({line: easyMDE.codemirror.lastLine(), ch: 2}); return null;");
    const Json cursor = session.eval("const c = easyMDE.codemirror.getCursor(); return [c.line, c.ch];");
    click(session, "#search-input");
    ASSERT_TRUE(session.wait_for_js("return document.activeElement.id === 'search-input';"));
    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return isVimActive;"));
    EXPECT_EQ(session.eval("return document.activeElement.id;"), "search-input");
    key(session, "i", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return document.activeElement.closest('.CodeMirror') !== null;"));
    // An unchanged [line, ch] shows that focus came back to the editor without the cursor being
    // reset.
    EXPECT_EQ(session.eval("const c = easyMDE.codemirror.getCursor(); return [c.line, c.ch];"), cursor);
    // Neither key was typed into the field.
    EXPECT_EQ(field(session, "search-input"), "");
    // This passes only while the article text contains no v at all, so any v would mean the
    // shortcut's key was typed into the editor.
    EXPECT_EQ(editor_text(session).find('v'), std::string::npos);
}

// Inside the editor, CodeMirror's own binding for the key acts first and then the application's
// shortcut runs. For Control+K a link template is inserted and then the commit dialog opens with
// the file's name. For Control+H the line becomes a heading and then the file is closed to the
// placeholder view.
TEST(Shortcuts, InTheEditorItsOwnBindingsActFirstThenTheShortcut) {
    Session session(false);
    open_project_article(session);
    // With the cursor at the start of the last line, the link template is inserted there.
    session.eval("const cm = easyMDE.codemirror; cm.setCursor({line: cm.lastLine(), ch: 0}); return null;");
    const std::string before = editor_text(session);

    key(session, "k", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
    EXPECT_EQ(field(session, "gitCommitMessage"), "Update a.md");
    const std::string linked = editor_text(session);
    EXPECT_NE(linked.find("[](https://)"), std::string::npos) << linked;
    // The dialog is hidden through its Bootstrap instance, and the test waits until it is fully
    // hidden so the next key does not reach a closing modal.
    session.eval("bootstrap.Modal.getInstance(document.getElementById('gitCommitModal')).hide(); return null;");
    ASSERT_TRUE(wait_modal_hidden(session, "gitCommitModal"));

    // The text before the link was added is restored. The cursor goes to the first non-blank line,
    // so the heading binding acts on real text and yields "# Awal.".
    session.eval("easyMDE.value(" + js_string(before) + ");"
                 " const cm = easyMDE.codemirror; let l = 0;"
                 " while (cm.getLine(l).trim() === '') l++; cm.setCursor({line: l, ch: 0}); cm.focus(); return null;");
    ASSERT_TRUE(session.wait_for_js("return document.activeElement.closest('.CodeMirror') !== null;"));
    key(session, "h", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    // A null currentOpenFile shows that the shortcut closed the file after the binding ran.
    EXPECT_EQ(session.eval("return currentOpenFile;"), nullptr);
    // The editor keeps its content after the file closes, so the heading change can still be read.
    const std::string headed = editor_text(session);
    EXPECT_NE(headed.find("# Awal."), std::string::npos) << headed;
}

// Alt or Control pressed alone, and Control, Control+Shift or Alt with a key that has no shortcut,
// must leave the page, the window list and the Vim script untouched.
TEST(Shortcuts, AltAloneAndCtrlWithAnUnmappedKeyDoNothing) {
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    session.eval("document.activeElement.blur(); return null;");
    const Json before = page_state(session);
    key(session, "Alt_L");
    key(session, "Control_L");
    key(session, "y", GDK_CONTROL_MASK);
    key(session, "b", GDK_CONTROL_MASK);
    key(session, "e", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    key(session, "x", GDK_MOD1_MASK);
    // A round trip through the bridge, so that a command any key started has answered.
    session.eval("await invoke('check_git', {hugoRootPath: " + js_string(root) + "}); return null;");
    // The page_state snapshot covers the active view, body classes, open modals, Vim mode, focus,
    // metadata section and location all at once.
    EXPECT_EQ(page_state(session), before);
    EXPECT_EQ(session.app().windows().all().size(), 1u);
    // No key loaded the Vim key map script.
    EXPECT_EQ(session.eval("return document.querySelectorAll('script[src=\"js/vim.min.js\"]').length;"), 0);
}

TEST(Shortcuts, MetaSpaceTogglesTheSidebar) {
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    // The Meta modifier works the same way as Control for the sidebar toggle.
    key(session, "space", GDK_META_MASK);
    EXPECT_EQ(session.eval("return document.body.classList.contains('sidebar-hidden');"), true);
    key(session, "space", GDK_META_MASK);
    EXPECT_EQ(session.eval("return document.body.classList.contains('sidebar-hidden');"), false);
}

// Turning Vim mode on inserts its script exactly once and shows the mode in the status. The colon
// and slash keys open the page's own dialog, and w saves the file. Turning the mode off clears the
// status but leaves the script in place.
TEST(Vim, TheKeyMapLoadsOnceShowsModesAndSavesWithW) {
    Session session(false);
    const std::string root = open_project_article(session);

    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return isVimActive && document.getElementById('vim-btn-text').textContent === 'Vim On';"));
    EXPECT_EQ(session.eval("return document.querySelectorAll('script[src=\"js/vim.min.js\"]').length;"), 1);
    key(session, "i", GDK_MOD1_MASK);
    key(session, "i");
    EXPECT_EQ(session.eval("const s = document.querySelector('.vim-status'); return [s.textContent, s.style.color];"),
              Json::array({"-- INSERT --", "rgb(0, 255, 0)"}));
    type(session, "Z");
    key(session, "Escape");
    EXPECT_EQ(session.eval("return document.querySelector('.vim-status').textContent;"), "-- NORMAL --");

    // Colon opens the page's dialog, labelled for Vim commands, with its input focused. Typing w
    // and Enter there saves the file, as Control+S does.
    key(session, "colon");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('vim-dialog').classList.contains('active') &&"
                                    " document.activeElement.id === 'vim-dialog-input';"));
    EXPECT_EQ(session.eval("return document.getElementById('vim-dialog-label').textContent;"), "Vim:");
    type(session, "w\n");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_NE(read_file_bytes(root + "/content/posts/a.md").find("ZAwal."), std::string::npos);
    dismiss_notice(session);

    // The dialog had taken focus, so clicking the editor gives Vim the next key.
    click(session, ".CodeMirror");
    key(session, "slash");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('vim-dialog-label').textContent === 'Search:';"));
    key(session, "Escape");
    key(session, "v", GDK_MOD1_MASK);
    // After Vim is switched off, the script count is still 1, so the script is never removed and
    // never added a second time.
    ASSERT_TRUE(session.wait_for_js("return !isVimActive && document.querySelector('.vim-status').textContent === '';"));
    EXPECT_EQ(session.eval("return document.querySelectorAll('script[src=\"js/vim.min.js\"]').length;"), 1);
}

}  // namespace
}  // namespace ruvo::browser
