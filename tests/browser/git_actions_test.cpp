// Git and preview actions against a local bare remote, with the real `git`.
#include <gtest/gtest.h>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// The notification dialog comes before the Git dialogs in the page, so over
// them it is drawn underneath and a mouse cannot reach its OK button.
void dismiss_under(Session& session) {
    // Waits until the notification is shown and has stopped animating, so the scripted click below
    // meets a dialog that reacts to it.
    ASSERT_TRUE(wait_modal(session, "notificationModal"));
    // A script click rather than a mouse click, since the OK button lies beneath the Git dialog.
    session.eval("document.querySelector('#notificationModal .modal-footer button').click(); return null;");
    // Done once the notification is gone and exactly one backdrop remains: the one of the Git
    // dialog still open beneath it.
    ASSERT_TRUE(session.wait_for_js("return getComputedStyle(document.getElementById('notificationModal')).display === 'none'"
                                    " && document.querySelectorAll('.modal-backdrop').length === 1;"));
}

// Matches the notice by its title rather than its body, for notices whose body carries Git's own
// output.
bool wait_title(Session& session, std::string_view title) {
    // The title and the show class are checked first; wait_modal then waits for the fade-in to
    // end.
    return session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === " +
                                   js_string(title) + " && document.getElementById('notificationModal').classList.contains('show');") &&
           wait_modal(session, "notificationModal");
}

// Runs Git Init through the page, then Git Status, a push of one edited article and a push of all
// with nothing new, checking the bare remote's log with the real git after the pushes.
TEST(GitActions, InitStatusAndPushOfOneArticleAndOfAll) {
    const std::string root = make_project();
    add_article(root, "posts", "halo.md", article("Halo"));
    // A bare repository in a temp folder of its own serves as the remote that pushes land in.
    const std::string remote = make_temp_dir("ruvo-page-remote") + "/remote.git";
    sh("git init -q --bare " + quote(remote));
    // Built unstarted, so the Git identity and the root setting can be written before the page
    // loads.
    Session session(false);
    // The harness's fresh HOME has no Git identity; give it one.
    write(session.home() + "/.gitconfig", "[user]\n\tname = Tester\n\temail = t@example.org\n[init]\n\tdefaultBranch = main\n");
    start_on(session, root);
    // Without a repository the page shows the Git Init button; the test waits for it before
    // clicking.
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('git-init').style.display === 'inline-block';"));

    click(session, "#git-init");
    ASSERT_TRUE(wait_modal(session, "gitInitModal"));
    // An empty remote URL is refused first; that warning sits over the init dialog, hence
    // dismiss_under.
    click(session, "#confirm-git-init-btn");
    ASSERT_TRUE(wait_notice(session, "URL Remote Git wajib diisi!"));
    dismiss_under(session);
    fill(session, "gitInitRemoteUrl", remote);
    click(session, "#confirm-git-init-btn");
    ASSERT_TRUE(wait_title(session, "Git Init Berhasil")) << notice(session).text;
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('git-init').style.display === 'none' &&"
                                    " document.getElementById('status-git-btn').style.display === 'inline-block';"));
    // A successful init empties the remote URL field.
    EXPECT_EQ(field(session, "gitInitRemoteUrl"), "");
    // The remote's main branch must hold a commit at all, and then the first commit made by the
    // init.
    EXPECT_NE(sh("git --git-dir=" + quote(remote) + " log --format=%s main"), "");
    EXPECT_NE(sh("git --git-dir=" + quote(remote) + " log --format=%s main").find("First commit"), std::string::npos);
    dismiss_notice(session);

    click(session, "#status-git-btn");
    ASSERT_TRUE(wait_title(session, "Git Status"));
    EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody pre.git-output').length;"), 1);
    dismiss_notice(session);

    choose_section(session, "posts");
    open_article(session, "halo.md");
    // A title with markup characters is saved, so the article has a change to commit.
    fill(session, "contentTitle", "Halo <b>&");
    click(session, "#save-btn");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    dismiss_notice(session);
    click(session, "#git-btn");
    ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
    // The commit dialog proposes a message naming the open file.
    EXPECT_EQ(field(session, "gitCommitMessage"), "Update halo.md");
    // A message of blanks only counts as empty and is refused like one.
    fill(session, "gitCommitMessage", "   ");
    click(session, "#confirm-git-push-btn");
    ASSERT_TRUE(wait_notice(session, "Pesan commit wajib diisi!"));
    dismiss_under(session);
    fill(session, "gitCommitMessage", "Ubah halo");
    click(session, "#confirm-git-push-btn");
    ASSERT_TRUE(wait_title(session, "Git Push")) << notice(session).text;
    // After the push the page's push mode is back to null.
    EXPECT_EQ(session.eval("return currentGitPushMode;"), nullptr);
    EXPECT_NE(sh("git --git-dir=" + quote(remote) + " log --format=%s main").find("Ubah halo"), std::string::npos);
    dismiss_notice(session);

    // Nothing left to commit: the push still runs, and Git's words on both are
    // shown in the output block.
    click(session, "#push-git-btn");
    ASSERT_TRUE(wait_modal(session, "gitCommitModal"));
    EXPECT_EQ(field(session, "gitCommitMessage"), "Update semua konten");
    click(session, "#confirm-git-push-btn");
    ASSERT_TRUE(wait_title(session, "Git Push")) << notice(session).text;
    EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody pre.git-output').length;"), 1);
    const std::string output = notice(session).text;
    EXPECT_NE(output.find("Info Commit: Tidak ada perubahan."), std::string::npos) << output;
    EXPECT_NE(output.find("Everything up-to-date"), std::string::npos) << output;
}

// With no root saved, Git Status refuses with a notice, and the live preview reports its failure
// in the notice body.
TEST(GitActions, WithoutARootTheChecksRefuseAndThePreviewReportsTheRejection) {
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    // Script clicks reach these buttons although the settings view is shown.
    session.eval("document.getElementById('status-git-btn').click(); return null;");
    ASSERT_TRUE(wait_notice(session, "Path root Hugo belum diatur!"));
    dismiss_notice(session);
    session.eval("document.getElementById('hugo-live').click(); return null;");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal menjalankan Hugo live: ');"));
    // Only one window exists, so the failed preview opened none.
    EXPECT_EQ(session.app().windows().all().size(), 1u);
}

}  // namespace
}  // namespace ruvo::browser
