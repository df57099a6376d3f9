// The notification dialog's own rules: a held notice does not close, and a
// notice asked for while the dialog closes shows once it has closed.
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "support.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

bool notice_shown(Session& session) {
    return session.eval("return document.getElementById('notificationModal').classList.contains('show');") == true;
}

// Asks the dialog to close as `how` does, and answers whether the closing was
// refused, once every listener of the request has run.
bool closing_refused(Session& session, std::string_view how) {
    session.eval(
        "window.__refused = undefined;"
        " document.getElementById('notificationModal').addEventListener('hide.bs.modal', (e) => {"
        "   queueMicrotask(() => { window.__refused = e.defaultPrevented; }); }, {once: true});");
    if (how == "Escape") {
        key(session, "Escape");
    } else {
        session.eval("notificationModal.hide();");
    }
    EXPECT_TRUE(session.wait_for_js("return window.__refused !== undefined;")) << how << " asked nothing";
    return session.eval("return window.__refused;") == true;
}

// While a command holds the window, neither Escape nor a request to close
// takes its notice away; once the command has answered, the notice closes.
TEST(Notice, AHeldNoticeRefusesToClose) {
    const std::string root = make_project();
    Session session(false);
    ASSERT_NO_FATAL_FAILURE(start_on(session, root));
    session.eval(
        "runAnnounced('<p>Memproses uji...</p>', () => new Promise((r) => { window.__answer = r; }));");
    ASSERT_TRUE(wait_notice(session, "Memproses uji..."));
    for (const char* how : {"Escape", "hide"}) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(closing_refused(session, how));
        session.eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
        EXPECT_TRUE(notice_shown(session));
        EXPECT_EQ(notice(session).text, "Memproses uji...");
    }
    ASSERT_TRUE(session.wait_for_js("return typeof window.__answer === 'function';"));
    session.eval("window.__answer();");
    ASSERT_TRUE(session.wait_for_js("return !document.querySelector('#notificationModal .modal-footer button').disabled;"));
    EXPECT_FALSE(closing_refused(session, "hide"));
    EXPECT_TRUE(wait_modal_hidden(session, "notificationModal"));
}

// A notice asked for while the dialog is on its way out is not drawn into the
// closing dialog (it would vanish with it): it shows once the dialog has closed.
TEST(Notice, ANoticeAskedWhileTheDialogClosesShowsAfterIt) {
    const std::string root = make_project();
    Session session(false);
    ASSERT_NO_FATAL_FAILURE(start_on(session, root));
    session.eval("showNotif('Pertama');");
    ASSERT_TRUE(wait_notice(session, "Pertama"));
    Json during = session.eval(
        "notificationModal.hide(); showNotif('Kedua');"
        " return document.getElementById('notificationModalBody').textContent;");
    EXPECT_EQ(during, "Pertama");
    ASSERT_TRUE(wait_notice(session, "Kedua"));
    dismiss_notice(session);
}

}  // namespace
}  // namespace ruvo::browser
