// Every answer lands where it was asked: a read or a list that the writer has
// left behind draws nothing, a delete's answer only touches what it deleted,
// nothing asked while a slow command holds the window hides the command's
// failure, and a notice gives the keys back to the editor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// A round trip through the bridge: the answers of calls made before it have
// arrived and what the page does with them has run.
void settle(Session& session) {
    session.eval("await __NATIVE__.core.invoke('muat_konfigurasi');"
                 " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
}

std::string folder_listing(const std::string& folder) { return sh("ls -la --time-style=+%s.%N " + quote(folder)); }

TEST(AnswersInPlace, AReadOrAListTheWriterLeftBehindDrawsNothing) {
    const std::string root = make_project();
    // Big enough that reading it takes a while; a namesake waits in the other section.
    std::string body;
    while (body.size() < (8u << 20)) body += "Baris panjang artikel besar yang dibaca lama sekali.\n";
    add_article(root, "posts", "besar.md", article("Besar", body));
    add_article(root, "posts", "lain.md", article("Lain"));
    const std::string namesake = article("Catatan", "Teks catatan sendiri.\n");
    add_article(root, "notes", "besar.md", namesake);
    add_article(root, "notes", "c.md", article("C"));
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");
    ASSERT_TRUE(wait_files(session));
    const std::string notes_before = folder_listing(root + "/content/notes");

    // The read goes out; before its answer can come back the writer picks the other section.
    session.eval("document.querySelector('#file-list a[data-filename=\"besar.md\"]').click();"
                 " const s = document.getElementById('section-select'); s.value = 'notes';"
                 " s.dispatchEvent(new Event('change', {bubbles: true})); return null;");
    settle(session);
    ASSERT_TRUE(wait_files(session));
    EXPECT_EQ(file_list(session), Json::array({"besar.md", "c.md"}));
    EXPECT_TRUE(view_active(session, "placeholder-view"));
    EXPECT_EQ(session.eval("return [currentSection, currentOpenFile, currentFrontMatter];"),
              Json::array({"notes", nullptr, nullptr}));
    EXPECT_EQ(editor_text(session).find("Baris panjang"), std::string::npos);

    // A save now has no article to write: nothing reaches the other section.
    session.eval("document.activeElement.blur(); return null;");
    key(session, "s", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_notice(session, "Tidak ada file aktif."));
    settle(session);
    EXPECT_EQ(read_file_bytes(root + "/content/notes/besar.md"), namesake);
    EXPECT_EQ(folder_listing(root + "/content/notes"), notes_before);
    dismiss_notice(session);

    // A list asked for a section that Home has left since draws nothing.
    session.eval("const s = document.getElementById('section-select'); s.value = 'posts';"
                 " s.dispatchEvent(new Event('change', {bubbles: true}));"
                 " document.getElementById('home-btn').click(); return null;");
    settle(session);
    EXPECT_EQ(session.eval("return [currentSection, document.querySelectorAll('#file-list li').length];"),
              Json::array({nullptr, 0}));

    // Read to the end while nothing overtakes it, the article opens and saves in its own section.
    choose_section(session, "posts");
    open_article(session, "besar.md");
    click(session, "#save-btn");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_EQ(read_file_bytes(root + "/content/notes/besar.md"), namesake);
    EXPECT_NE(read_file_bytes(root + "/content/posts/besar.md").find("Baris panjang"), std::string::npos);
}

// The writer confirms a delete and, before its answer, opens another article
// and saves: the deleted article stays deleted and its name leaves the list,
// and the other article opens.
TEST(AnswersInPlace, ADeleteAnsweredAfterTheNextChoiceStillTakesItsNameAndWritesNothingBack) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A"));
    add_article(root, "posts", "b.md", article("B"));
    Session session(false);
    start_in_editor(session, root, "posts", "a.md");
    click(session, "#delete-btn");
    ASSERT_TRUE(wait_modal(session, "deleteConfirmationModal"));
    session.eval("document.getElementById('confirm-delete-btn').click();"
                 " document.querySelector('#file-list a[data-filename=\"b.md\"]').click();"
                 " document.getElementById('save-btn').click(); return null;");
    ASSERT_TRUE(wait_notice(session, "Konten dihapus!"));
    settle(session);
    EXPECT_EQ(file_list(session), Json::array({"b.md"}));
    EXPECT_FALSE(exists(root + "/content/posts/a.md"));
    EXPECT_EQ(session.eval("return currentOpenFile;"), "b.md");
    EXPECT_TRUE(view_active(session, "editor-view"));
}

// Counts the button releases that GTK hands to the view.
gboolean count_release(GtkWidget*, GdkEvent*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
}

// A push that holds the window, a shortcut pressed inside its announcement and
// a click made while the window waits: the push's refusal is what stays in
// sight, and what was asked meanwhile comes after it once it is closed.
TEST(AnswersInPlace, WhatIsAskedWhileAPushHoldsTheWindowComesAfterItsFailure) {
    const std::string root = make_project();
    add_article(root, "posts", "halo.md", article("Halo"));
    const std::string remote = make_temp_dir("ruvo-page-remote") + "/remote.git";
    const std::string started = make_temp_dir("ruvo-page-hook") + "/started";
    Session session(false);
    write(session.home() + "/.gitconfig",
          "[user]\n\tname = Tester\n\temail = t@example.org\n[init]\n\tdefaultBranch = main\n");
    const std::string git = "HOME=" + quote(session.home()) + " git -C " + quote(root);
    sh("git init -q --bare " + quote(remote));
    sh(git + " init -q && " + git + " add . && " + git + " commit -q -m awal && " + git + " remote add origin " +
       quote(remote) + " && " + git + " push -q -u origin main");
    add_article(root, "posts", "halo.md", article("Halo", "Diubah.\n"));
    start_in_editor(session, root, "posts", "halo.md");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('push-git-btn').style.display === 'inline-block';"));

    int releases = 0;
    GtkWidget* view = GTK_WIDGET(session.window()->view);
    g_signal_connect(view, "button-release-event", G_CALLBACK(count_release), &releases);
    // A spot on the notice's backdrop, far from its dialog, in the screen's coordinates.
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    // The remote takes its time, and while the window waits for it the writer
    // clicks once (a real click, queued by the X server); then it refuses.
    const std::string refusal(300, 'x');
    write(remote + "/hooks/pre-receive",
          "#!/bin/sh\ntouch " + quote(started) + "\nsleep 1\nxdotool mousemove " + std::to_string(x + 12) + " " +
              std::to_string(y + 12) + " click 1\nsleep 1\necho 'ditolak: " + refusal + "' >&2\nexit 1\n");
    sh("chmod +x " + quote(remote + "/hooks/pre-receive"));

    struct Case {
        const char* key;    // pressed with Ctrl inside the push's announcement
        const char* title;  // of the answer it brings, once the refusal is closed
        const char* text;   // its text, when it is a plain notice
    };
    for (const Case& c : {Case{"g", "Git Status", nullptr}, Case{"s", "Sukses", "Konten berhasil disimpan!"}}) {
        SCOPED_TRACE(c.key);
        std::remove(started.c_str());
        releases = 0;
        click(session, "#push-git-btn");
        ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
        click(session, "#confirm-git-push-btn");
        ASSERT_TRUE(session.wait_for_js(
            "return document.getElementById('notificationModalBody').textContent === 'Memproses Git Push...';"));
        key(session, c.key, GDK_CONTROL_MASK);
        ASSERT_TRUE(session.wait_for_js(
            "return document.getElementById('notificationModalBody').textContent.includes('ditolak');"));
        EXPECT_TRUE(exists(started));
        ASSERT_TRUE(session.wait_until([&] { return releases > 0; }));
        // The click and every answer asked before now have reached the page, and done what they could.
        for (int i = 0; i < 3; ++i) settle(session);
        EXPECT_EQ(session.eval("const m = document.getElementById('notificationModal');"
                               " return [m.classList.contains('show'), getComputedStyle(m).display,"
                               " document.getElementById('notificationModalTitle').textContent];"),
                  Json::array({true, "block", "Error"}));
        // Every character of the refusal is in sight: the long line wraps.
        EXPECT_EQ(session.eval("const pre = document.querySelector('#notificationModalBody pre.git-output');"
                               " return pre.scrollWidth <= pre.clientWidth && pre.textContent.includes(" +
                               js_string(refusal) + ");"),
                  true);
        if (std::string(c.key) == "g") session.screenshot("push-failure-after-a-click");

        // Closed by the writer, the refusal gives way to what waited behind it.
        ASSERT_TRUE(wait_modal(session, "notificationModal"));
        click(session, "#notificationModal .modal-footer button");
        ASSERT_TRUE(session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === " +
                                        js_string(c.title) + " && !document.getElementById("
                                        "'notificationModalBody').textContent.includes('ditolak');"));
        if (c.text != nullptr) ASSERT_TRUE(wait_notice(session, c.text));
        else EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody pre.git-output').length;"), 1);
        dismiss_notice(session);
    }
    g_signal_handlers_disconnect_by_data(view, &releases);
}

TEST(AnswersInPlace, EnterAndEscapeCloseTheSaveNoticeAndTheNextLetterLandsInTheEditor) {
    Session session(false);
    const std::string root = open_project_article(session);
    session.eval("easyMDE.codemirror.setCursor({line: 0, ch: 0}); return null;");
    for (const char* closing : {"Return", "Escape"}) {
        SCOPED_TRACE(closing);
        key(session, "s", GDK_CONTROL_MASK);
        ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
        EXPECT_EQ(session.eval("return document.activeElement ==="
                               " document.querySelector('#notificationModal .modal-footer button');"),
                  true);
        key(session, closing);
        ASSERT_TRUE(session.wait_for_js("return !document.getElementById('notificationModal').classList.contains('show')"
                                        " && document.activeElement.closest('.CodeMirror') !== null;"));
        const std::string letter = std::string(closing) == "Return" ? "R" : "E";
        type(session, letter);
        EXPECT_EQ(editor_text(session).substr(0, 1), letter);
        ASSERT_TRUE(wait_modal_hidden(session, "notificationModal"));
        session.eval("easyMDE.codemirror.setCursor({line: 0, ch: 0}); return null;");
    }
    EXPECT_EQ(editor_text(session).substr(0, 2), "ER");
}

}  // namespace
}  // namespace ruvo::browser
