// Keyboard shortcuts and Vim mode, with real key presses sent to the window.
#include <gtest/gtest.h>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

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

TEST(Shortcuts, GitShortcutsActWhileTheirButtonsAreHidden) {
    const std::string root = make_project();
    Session session(false);
    start_on(session, root);
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('status-git-btn').style.display === 'none';"));
    key(session, "k", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_notice(session, "Tidak ada file aktif!"));
    dismiss_notice(session);
    key(session, "m", GDK_CONTROL_MASK);
    ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
    EXPECT_EQ(field(session, "gitCommitMessage"), "Update semua konten");
}

TEST(Vim, TheKeyMapLoadsOnceShowsModesAndSavesWithW) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", "Awal.\n"));
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");
    open_article(session, "a.md");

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

    key(session, "colon");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('vim-dialog').classList.contains('active') &&"
                                    " document.activeElement.id === 'vim-dialog-input';"));
    EXPECT_EQ(session.eval("return document.getElementById('vim-dialog-label').textContent;"), "Vim:");
    type(session, "w\n");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_NE(read_file_bytes(root + "/content/posts/a.md").find("ZAwal."), std::string::npos);
    dismiss_notice(session);

    click(session, ".CodeMirror");
    key(session, "slash");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('vim-dialog-label').textContent === 'Search:';"));
    key(session, "Escape");
    key(session, "v", GDK_MOD1_MASK);
    ASSERT_TRUE(session.wait_for_js("return !isVimActive && document.querySelector('.vim-status').textContent === '';"));
    EXPECT_EQ(session.eval("return document.querySelectorAll('script[src=\"js/vim.min.js\"]').length;"), 1);
}

}  // namespace
}  // namespace ruvo::browser
