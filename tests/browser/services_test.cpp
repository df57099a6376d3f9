// The services in the page: default suppression with real key and pointer
// events, the dialog replacements, the link opener; and the layout.
#include <gtest/gtest.h>

#include "support.hpp"

namespace ruvo::browser {
namespace {

// Records every keydown as the page's own listener (registered after the
// services) sees it.
constexpr const char* kRecordKeys = R"(
    window.__keys = [];
    window.addEventListener('keydown', e => window.__keys.push(
        {key: e.key, prevented: e.defaultPrevented, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey}));
    document.activeElement && document.activeElement.blur && document.activeElement.blur();
    return null;)";

// Presses each key combination through the session and reads what the page's own keydown listener
// saw. Because that listener is registered after the services, a true defaultPrevented means a
// service cancelled the key before the page got it, while the event still reached the page.
TEST(Suppression, BlockedCombinationsReachThePageWithTheirDefaultCancelled) {
    Session session;
    // Installs the recording listener and blurs whatever element has focus, so each key is
    // dispatched with no element focused.
    session.eval(kRecordKeys);
    // One row per press: the key name and GDK modifier mask to send, the key the DOM must report,
    // and whether its default must arrive cancelled.
    struct Case {
        const char* key;
        unsigned modifiers;
        const char* dom_key;
        bool prevented;
    };
    // In GTK 3, GDK_MOD1_MASK is the Alt modifier.
    const unsigned ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK, alt = GDK_MOD1_MASK;
    // For example, F5 alone, with Ctrl or with Shift arrives cancelled, but F5 with Alt passes
    // untouched; Tab alone passes, while Shift+Tab is cancelled.
    const Case cases[] = {
        {"F3", 0, "F3", true},          {"f", ctrl, "f", true},        {"g", ctrl, "g", true},
        {"G", ctrl | shift, "G", true}, {"F7", 0, "F7", true},         {"I", ctrl | shift, "I", true},
        {"j", ctrl, "j", true},         {"u", ctrl, "u", true},        {"o", ctrl, "o", true},
        {"p", ctrl, "p", true},         {"P", ctrl | shift, "P", true}, {"F5", 0, "F5", true},
        {"F5", ctrl, "F5", true},       {"F5", shift, "F5", true},     {"r", ctrl, "r", true},
        {"R", ctrl | shift, "R", true},
        // Caps Lock: the key text is "F", the comparison ignores case.
        {"F", ctrl | GDK_LOCK_MASK, "F", true},
        // One more modifier than listed is another combination.
        {"r", ctrl | alt, "r", false},  {"F5", alt, "F5", false},      {"F", ctrl | shift, "F", false},
        {"x", ctrl, "x", false},        {"Tab", 0, "Tab", false},       {"Tab", shift, "Tab", true},
    };
    for (const Case& c : cases) {
        // Clears the record before each press, so index 0 below is always this press's keydown and
        // never one left from an earlier case.
        session.eval("window.__keys = []; return null;");
        session.press_key(c.key, c.modifiers);
        // Streaming the key name into the assertion names the failing case in the test output.
        ASSERT_TRUE(session.wait_for_js("return window.__keys.length > 0;")) << c.key;
        Json seen = session.eval("return window.__keys[0];");
        EXPECT_EQ(seen["key"], c.dom_key) << c.key << " " << c.modifiers << " " << seen.dump();
        EXPECT_EQ(seen["prevented"], c.prevented) << c.key << " " << c.modifiers;
    }
    // Nothing reloaded the page.
    EXPECT_EQ(session.eval("return Array.isArray(window.__keys);"), true);
    session.screenshot("suppression-after-keys");
}

// A right click must reach the page's contextmenu listener already cancelled, and WebKit must
// never ask the view for a native menu.
TEST(Suppression, ContextMenuIsCancelledButSeenByThePage) {
    Session session;
    int menus = 0;
    // The handler counts each menu request; returning TRUE tells WebKitGTK that the signal was
    // handled, so no default menu is shown even if one is requested.
    g_signal_connect(session.window()->view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
                         ++*static_cast<int*>(data);
                         return TRUE;
                     }),
                     &menus);
    session.eval(R"(window.__menus = [];
        window.addEventListener('contextmenu', e => window.__menus.push(e.defaultPrevented)); return null;)");
    // Button 3 is the secondary mouse button, which starts the context menu.
    session.click(400, 300, 3);
    ASSERT_TRUE(session.wait_for_js("return window.__menus.length > 0;"));
    EXPECT_EQ(session.eval("return window.__menus;"), Json::array({true}));
    // A round trip through the page: any menu request would have arrived by now.
    session.eval("return null;");
    // Runs the pending GLib events, so a menu signal that was queued would already have raised the
    // counter.
    session.pump();
    EXPECT_EQ(menus, 0);
}

// Two fixed links are laid over the page's top-left corner: one with target _blank, and one plain
// link clicked with Ctrl held. Both clicks must reach the page cancelled, no new web view may be
// requested, the app keeps one window, and the page stays where it was.
TEST(LinkOpener, OutsideLinksOpenNothing) {
    Session session;
    int created = 0;
    // "create" is emitted when the page asks for a new web view; returning nullptr declines it,
    // and the counter records any such request.
    g_signal_connect(session.window()->view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer data) -> GtkWidget* {
                         ++*static_cast<int*>(data);
                         return nullptr;
                     }),
                     &created);
    session.eval(R"(
        document.body.insertAdjacentHTML('afterbegin',
          '<a id="blank" href="https://example.com/" target="_blank" style="position:fixed;left:0;top:0;width:200px;height:40px;z-index:99999;display:block;background:red">x</a>' +
          '<a id="plain" href="https://example.com/other" style="position:fixed;left:0;top:50px;width:200px;height:40px;z-index:99999;display:block;background:blue">y</a>');
        window.__clicks = [];
        window.addEventListener('click', e => window.__clicks.push({id: e.target.id, prevented: e.defaultPrevented}));
        return null;)");
    // (100, 20) lies inside the first link's box, x 0–200 and y 0–40; (100, 70) lies inside the
    // second, which spans y 50–90.
    session.click(100, 20, 1);                    // target _blank
    session.click(100, 70, 1, GDK_CONTROL_MASK);  // Ctrl held
    ASSERT_TRUE(session.wait_for_js("return window.__clicks.length === 2;"));
    EXPECT_EQ(session.eval("return window.__clicks;"),
              (Json{{{"id", "blank"}, {"prevented", true}}, {{"id", "plain"}, {"prevented", true}}}));
    // One more page round trip before the counter is read, so a pending create request would have
    // been counted.
    session.eval("return null;");
    EXPECT_EQ(created, 0);
    EXPECT_EQ(session.app().windows().all().size(), 1u);
    EXPECT_EQ(session.eval("return location.href;"), "ruvo://localhost/index.html");
}

// The message hook stands in for the dialog. It records each request and answers with `choice`,
// which is captured by reference, so changing it changes the next answer. alert returns undefined
// at once, while confirm is awaited and yields the hook's answer.
TEST(Dialogs, AlertReturnsAtOnceAndConfirmAnswersTheChoice) {
    Session session;
    std::vector<shell::MessageOptions> shown;
    bool choice = true;
    shell::DialogTestHooks hooks;
    hooks.message = [&](const shell::MessageOptions& options) {
        shown.push_back(options);
        return choice;
    };
    session.answer_dialogs(hooks);
    EXPECT_EQ(session.eval("return window.alert('Halo') === undefined;"), true);
    // The message is recorded only after alert has already returned, so the test polls for it.
    EXPECT_TRUE(session.wait_until([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].message, "Halo");
    EXPECT_EQ(shown[0].buttons, shell::MessageButtons::Ok);
    EXPECT_EQ(session.eval("return await window.confirm('Yakin?');"), true);
    choice = false;
    EXPECT_EQ(session.eval("return await window.confirm('Lagi?');"), false);
    // Three requests were made: the alert and the two confirms, in that order.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].message, "Lagi?");
    EXPECT_EQ(shown[2].buttons, shell::MessageButtons::OkCancel);
}

// At a 1366-pixel-wide viewport, the sidebar is 300 wide and the main content starts at x 300. The
// sidebar-hidden class on the body collapses the sidebar to 0 and lets the main content take the
// full 1366; removing the class brings back 300.
TEST(Layout, SidebarAt1366AndHidden) {
    Session session;
    ASSERT_TRUE(session.wait_for_js("return document.querySelector('.sidebar') !== null;"));
    EXPECT_EQ(session.eval("return document.documentElement.clientWidth;"), 1366);
    EXPECT_EQ(session.eval("return document.querySelector('.sidebar').getBoundingClientRect().width;"), 300);
    EXPECT_EQ(session.eval("return document.querySelector('.main-content').getBoundingClientRect().left;"), 300);
    session.screenshot("layout-1366");
    session.eval("document.body.classList.add('sidebar-hidden'); return null;");
    // Polls rather than reading once, because the width need not reach 0 at the moment the class
    // is added.
    bool shut = session.wait_for_js("return document.querySelector('.sidebar').getBoundingClientRect().width === 0;");
    // If the sidebar did not shut, the message lists its measured width, computed width, right
    // border, box-sizing and left padding to show where a leftover width comes from.
    EXPECT_TRUE(shut) << session.eval("const s = getComputedStyle(document.querySelector('.sidebar')); return [document.querySelector('.sidebar').getBoundingClientRect().width, s.width, s.borderRightWidth, s.boxSizing, s.paddingLeft];").dump();
    EXPECT_EQ(session.eval("return document.querySelector('.main-content').getBoundingClientRect().width;"), 1366);
    session.screenshot("layout-sidebar-hidden");
    session.eval("document.body.classList.remove('sidebar-hidden'); return null;");
    EXPECT_TRUE(session.wait_for_js("return document.querySelector('.sidebar').getBoundingClientRect().width === 300;"));
}

}  // namespace
}  // namespace ruvo::browser
