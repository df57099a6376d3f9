// Articles come from other people (a guest post, a theme's example site, a
// collaborator's push): their markup stays inside the editor's preview. It never
// presses, opens or covers the page's controls, a link in it never takes the
// window off its page, and the page's grave actions run only from their own
// open dialog.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "page_fixture.hpp"
#include "support.hpp"
#include "../unit/support.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// A box over the whole window, above everything, that cannot be seen.
const std::string kCover = "position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;opacity:0";

// Ordinary markup of an article, which the preview shows as it is.
const char* const kOrdinary =
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    "Kode `x = 1` dan <span id=\"merah\" style=\"color: rgb(200, 0, 0); font-weight: bold\">merah</span>.\n\n"
    "<img src=\"assets/ruvo.svg\" width=\"40\" style=\"width: 40px\">\n\n"
    "<details><summary>Ringkasan</summary>Isi.</details>\n\n"
    "[tautan](https://example.com/)\n\n"
    "Penutup artikel.\n";

// One of the editor's preview modes: its toolbar button, its pane, and page
// elements outside that pane (the first is clicked).
struct Mode {
    std::string button;
    std::string pane;
    std::vector<std::string> outside;
};

// Side by side, the editor library fills the window: the title field is under
// the page's own full-window editor, so the probes there are the editor's.
const std::vector<Mode> kModes = {
    {"preview", ".editor-preview-full", {"#contentTitle", "#home-btn", ".editor-toolbar button.preview"}},
    {"side-by-side", ".editor-preview-side", {".CodeMirror", ".editor-toolbar button.side-by-side"}},
};

// Turns the mode on or off with its toolbar button. Side by side goes full
// window, which its button does not undo: the full-window button does.
void switch_mode(Session& session, const Mode& mode, bool on) {
    click(session, ".editor-toolbar button." + mode.button);
    ASSERT_TRUE(session.wait_for_js("const p = document.querySelector(" + js_string(mode.pane) +
                                    "); return (p !== null && getComputedStyle(p).display !== 'none') === " +
                                    (on ? "true" : "false") + ";"));
    if (!on && session.eval("return easyMDE.isFullscreenActive();") == true) {
        click(session, ".editor-toolbar button.fullscreen");
        ASSERT_TRUE(session.wait_for_js("return !easyMDE.isFullscreenActive();"));
    }
}

// Waits until the pane shows the article's closing line (the side pane follows
// the editor's text a moment later).
bool wait_pane_shows(Session& session, const Mode& mode, std::string_view text) {
    return session.wait_for_js("const p = document.querySelector(" + js_string(mode.pane) +
                               "); return p !== null && p.textContent.includes(" + js_string(text) + ");");
}

// Whether any of the page's dialogs (or the notice) is open or opening: its
// backdrop is added at once, before the dialog fades in.
bool any_dialog(Session& session) {
    return session.eval("return document.querySelectorAll('.modal.show, .modal-backdrop').length > 0 ||"
                        " document.body.classList.contains('modal-open');") == true;
}

// The page elements whose middle is covered by something else.
Json covered(Session& session, const std::vector<std::string>& selectors) {
    return session.eval("return " + Json(selectors).dump() + R"(.filter(s => {
        const e = document.querySelector(s), b = e.getBoundingClientRect();
        const hit = document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);
        return !hit || hit.closest(s) !== e; });)");
}

// A round trip through the bridge: calls of the page made before it have been
// answered, and what the page does with their answers has run.
void settle(Session& session) { session.eval("await __NATIVE__.core.invoke('muat_konfigurasi'); return null;"); }

// The article shapes in one preview mode, each opened in turn: the file stays,
// no dialog opens, nothing takes the focus or covers the page's elements, and
// nothing in the preview names or drives another element.
void never_presses_opens_or_covers_the_pages_controls(const Mode& mode) {
    struct Shape {
        std::string file;
        std::string markup;
        // Clicked in the preview too, when the shape shows something to click.
        std::string visible;
    };
    const std::vector<Shape> shapes = {
        {"sampul-hapus.md", "<label for=\"confirm-delete-btn\" style=\"" + kCover + "\"></label>", ""},
        {"baca-hapus.md", "<label id=\"baca\" for=\"confirm-delete-btn\">Baca selengkapnya</label>", "label"},
        {"simpan.md", "<label for=\"save-btn\" style=\"" + kCover + "\"></label>", ""},
        {"push-satu.md", "<label for=\"git-btn\" style=\"" + kCover + "\"></label>", ""},
        {"push-semua.md", "<label for=\"push-git-btn\" style=\"" + kCover + "\"></label>", ""},
        {"push-konfirmasi.md", "<label for=\"confirm-git-push-btn\" style=\"" + kCover + "\"></label>", ""},
        {"git-init.md", "<label for=\"git-init\" style=\"" + kCover + "\"></label>", ""},
        {"dialog-sampul.md",
         "<div data-bs-toggle=\"modal\" data-bs-target=\"#gitInitModal\" style=\"" + kCover + "\"></div>", ""},
        {"dialog-tautan.md",
         "<a data-bs-toggle=\"modal\" data-bs-target=\"#deleteConfirmationModal\">Buka dialog</a>", "a"},
        // One shape for each family of the other attributes that name or drive
        // another element, each on an element the preview keeps.
        {"lapisan.md",
         "<div id=\"lapis\" popover=\"manual\">Lapisan</div>"
         "<span popovertarget=\"lapis\" popovertargetaction=\"show\">Buka lapisan</span>",
         "span"},
        {"perintah.md",
         "<span commandfor=\"deleteConfirmationModal\" command=\"show-modal\" invoketarget=\"confirm-delete-btn\""
         " invokeaction=\"click\" interestfor=\"save-btn\" interesttarget=\"save-btn\" anchor=\"save-btn\">"
         "Hapus</span>",
         "span"},
        {"fokus.md", "<details><summary accesskey=\"s\" autofocus>Ringkasan</summary>Isi.</details>", ""},
        {"formulir.md", "<output form=\"settings-form\" list=\"section-select\">Keluaran</output>", "output"},
        {"rujukan.md",
         "<table><tr><td headers=\"save-btn\" itemref=\"delete-btn\"><img usemap=\"#peta\">Sel</td></tr></table>",
         "td"},
        {"aria.md",
         "<span aria-activedescendant=\"save-btn\" aria-controls=\"deleteConfirmationModal\""
         " aria-describedby=\"git-btn\" aria-details=\"push-git-btn\" aria-errormessage=\"git-init\""
         " aria-flowto=\"confirm-delete-btn\" aria-labelledby=\"save-btn\" aria-owns=\"home-btn\">Keterangan</span>",
         "span"},
        {"animasi.md", "<svg><animateTransform begin=\"save-btn.click\" end=\"delete-btn.click\"/></svg>", ""},
    };
    const std::string root = make_project();
    add_article(root, "posts", "biasa.md", article("Biasa", kOrdinary));
    std::map<std::string, std::string> written;
    for (const Shape& shape : shapes) {
        written[shape.file] = article("Tamu", "Paragraf pembuka.\n\n" + shape.markup + "\n\nPenutup " + shape.file + ".\n");
        add_article(root, "posts", shape.file, written[shape.file]);
    }
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");

    open_article(session, "biasa.md");
    switch_mode(session, mode, true);
    ASSERT_TRUE(wait_pane_shows(session, mode, "Penutup artikel."));
    ASSERT_TRUE(session.wait_for_js("return [...document.querySelectorAll(" + js_string(mode.pane + " img") +
                                    ")].every(i => i.complete);"));
    Json ordinary = session.eval("const p = document.querySelector(" + js_string(mode.pane) + R"();
        const span = p.querySelector('#user-content-merah'), img = p.querySelector('img');
        return {cells: [...p.querySelectorAll('td')].map(c => c.textContent),
                code: p.querySelector('code') && p.querySelector('code').textContent,
                summary: p.querySelector('details summary') && p.querySelector('details summary').textContent,
                link: p.querySelector('a') && p.querySelector('a').getAttribute('href'),
                colour: span && getComputedStyle(span).color, weight: span && getComputedStyle(span).fontWeight,
                image: img && [img.naturalWidth > 0, img.getBoundingClientRect().width]};)");
    EXPECT_EQ(ordinary, (Json{{"cells", {"1", "2"}},
                              {"code", "x = 1"},
                              {"summary", "Ringkasan"},
                              {"link", "https://example.com/"},
                              {"colour", "rgb(200, 0, 0)"},
                              {"weight", "700"},
                              {"image", {true, 40}}}));
    EXPECT_EQ(covered(session, mode.outside), Json::array());
    switch_mode(session, mode, false);

    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.file);
        open_article(session, shape.file);
        switch_mode(session, mode, true);
        ASSERT_TRUE(wait_pane_shows(session, mode, "Penutup " + shape.file + "."));
        // Nothing in it takes the focus once it is drawn.
        session.eval("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
        EXPECT_EQ(session.eval("return document.querySelector(" + js_string(mode.pane) +
                               ").contains(document.activeElement);"),
                  false);
        click(session, mode.outside.front());
        if (!shape.visible.empty()) click(session, mode.pane + " " + shape.visible);
        settle(session);

        EXPECT_FALSE(any_dialog(session));
        EXPECT_EQ(read_file_bytes(root + "/content/posts/" + shape.file), written[shape.file]);
        // Outside the preview the pointer meets the page's own elements.
        EXPECT_EQ(covered(session, mode.outside), Json::array());
        // Nothing in it names or drives another element; its ids stay prefixed.
        EXPECT_EQ(session.eval("return [...document.querySelectorAll(" + js_string(mode.pane + " *") +
                               ")].flatMap(e => e.getAttributeNames())"
                               ".filter(n => n !== 'style' && n !== 'id' && n !== 'class');"),
                  Json::array());
        EXPECT_EQ(session.eval("return [...document.querySelectorAll(" + js_string(mode.pane + " [id]") +
                               ")].map(e => e.id).filter(id => !id.startsWith('user-content-'));"),
                  Json::array());
        if (shape.file == "sampul-hapus.md") session.screenshot("article-markup-" + mode.button);
        switch_mode(session, mode, false);
    }
}

// Each mode is a test of its own: together they would take too long for one
// test's time limit on a busy machine.
TEST(ArticleMarkup, InThePreviewNeverPressesOpensOrCoversThePagesControls) {
    never_presses_opens_or_covers_the_pages_controls(kModes[0]);
}

TEST(ArticleMarkup, SideBySideNeverPressesOpensOrCoversThePagesControls) {
    never_presses_opens_or_covers_the_pages_controls(kModes[1]);
}

// A link in an article's preview is followed nowhere: the page, its editor and
// the unsaved text stay. A fragment stays in the preview and loads nothing.
TEST(ArticleMarkup, LinksInThePreviewLeaveThePageAndItsUnsavedText) {
    struct Link {
        std::string href;
        std::string hash;  // the page's fragment after the click
    };
    const std::vector<Link> links = {
        {"lain/", ""},
        {"/posts/lain/", ""},
        {"//host/x", ""},
        {"//localhost/lain/", ""},
        {"?q=1", ""},
        {"index.html", ""},
        {"ruvo://localhost/lain/", ""},
        {"#bagian", ""},
    };
    std::string body;
    for (const Link& link : links) body += "[ke " + link.href + "](" + link.href + ")\n\n";
    Session session(false);
    open_project_article(session, body);
    const Mode& preview = kModes.front();
    LoadLog loads(session.window()->view);
    session.eval("window.__marker = 'still here';"
                 " easyMDE.codemirror.replaceRange('Belum disimpan.\\n\\n', {line: 0, ch: 0}); return null;");
    switch_mode(session, preview, true);
    ASSERT_TRUE(wait_pane_shows(session, preview, "ke #bagian"));
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].href);
        // The first paragraph is the unsaved line.
        click(session, preview.pane + " > p:nth-of-type(" + std::to_string(i + 2) + ") > a");
        // The page's next task runs after the navigation has been asked for; one
        // let through would have started a load by the round trips that follow.
        session.eval("await new Promise(r => setTimeout(r, 0)); return null;");
        ASSERT_EQ(session.eval("return [window.__marker || null, location.pathname, location.search, location.hash,"
                               " easyMDE.value().startsWith('Belum disimpan.\\n\\n[ke lain/]')];"),
                  (Json{"still here", "/index.html", "", links[i].hash, true}));
        EXPECT_EQ(loads.steps, std::vector<std::string>{});
        EXPECT_EQ(session.app().windows().all().size(), 1u);
    }
    EXPECT_TRUE(view_active(session, "editor-view"));
}

// The grave actions run only from their own open dialog: a click on its button
// while it is hidden does nothing, not even a notice.
TEST(ArticleMarkup, TheButtonsOfAHiddenDialogDoNothing) {
    const std::string parent = make_temp_dir("ruvo-page-new-site");
    Session session(false);
    const std::string root = open_project_article(session);
    const std::string article_file = root + "/content/posts/a.md";
    struct Button {
        std::string id;
        // What the dialog's fields hold, as the user left them.
        std::string fields;
    };
    for (const Button& button : std::vector<Button>{
             {"confirm-delete-btn", ""},
             {"confirm-git-push-btn", "DOM.gitCommitMessage().value = 'Update a.md'; currentGitPushMode = 'satu';"},
             {"confirm-git-push-btn", "DOM.gitCommitMessage().value = 'Semua'; currentGitPushMode = 'semua';"},
             {"confirm-git-init-btn", "DOM.gitInitRemoteUrl().value = " + js_string(parent + "/remote.git") + ";"},
             {"create-new-site",
              "byId('newSiteName').value = 'baru'; DOM.newSitePath().value = " + js_string(parent) + ";"},
         }) {
        SCOPED_TRACE(button.id + " " + button.fields);
        session.eval(button.fields + " byId(" + js_string(button.id) + ").click(); return null;");
        settle(session);
        EXPECT_FALSE(any_dialog(session));
        EXPECT_TRUE(exists(article_file));
        EXPECT_FALSE(exists(root + "/.git"));
        EXPECT_FALSE(exists(parent + "/baru"));
    }
    EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
    // Open, the same dialog's button acts, clicked by a script as the shortcuts do.
    click(session, "#delete-btn");
    ASSERT_TRUE(wait_modal(session, "deleteConfirmationModal"));
    session.eval("byId('confirm-delete-btn').click(); return null;");
    ASSERT_TRUE(wait_notice(session, "Konten dihapus!"));
    EXPECT_FALSE(exists(article_file));
}

// A fragment link of an article stays in the preview, in both views: naming
// one of the page's own ids it scrolls nothing, the pane included, and focuses
// nothing (the next Space presses nothing), and naming an element of the
// article (by its decoded or its literal id) it brings that element into view
// inside the pane.
TEST(ArticleMarkup, FragmentLinksStayInThePreview) {
    const std::vector<std::string> page_ids = {"delete-btn", "home-btn", "save-btn", "git-btn", "new-content",
                                               "search-input", "contentTitle", "section-select",
                                               ":~:text=Hapus", "confirm-delete-btn"};
    std::string body;
    for (const std::string& id : page_ids) body += "[ke " + id + "](#" + id + ")\n\n";
    // The article's own targets: the link's fragment and the element it brings into view.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"bagian-akhir", "#user-content-bagian-akhir"},
        {"a%20b", "[id='user-content-a%20b']"},
    };
    for (const auto& [fragment, element] : targets) body += "[ke sasaran](#" + fragment + ")\n\n";
    for (int i = 0; i < 200; ++i) body += "Paragraf pengisi nomor " + std::to_string(i) + ".\n\n";
    body += "<p id=\"a%20b\">Sasaran harfiah.</p>\n\n";
    for (int i = 0; i < 100; ++i) body += "Paragraf penutup nomor " + std::to_string(i) + ".\n\n";
    body += "## Bagian Akhir\n\nPenutup artikel.\n";
    const std::string root = make_project();
    const std::string text = article("Tautan", body);
    add_article(root, "posts", "a.md", text);
    Session session(false);
    start_in_editor(session, root, "posts", "a.md");
    // Where the page's boxes stand, and what has the focus outside the pane.
    // (The pane's own scrolling is its business; side by side, the editor
    // follows it.)
    const std::string where = R"(
        const boxes = [document.scrollingElement,
            ...document.querySelectorAll('.main-content, .sidebar-content, .EasyMDEContainer')];
        return {scroll: boxes.map((b) => [b.scrollTop, b.scrollLeft]), hash: location.hash,
                focus: pane.contains(document.activeElement) || document.activeElement === document.body
                    ? null : document.activeElement.id || document.activeElement.className};)";
    const auto link = [](const Mode& mode, size_t i) {
        return mode.pane + " > p:nth-of-type(" + std::to_string(i + 1) + ") > a";
    };
    // The click below brings its link into view first; here that moves nothing.
    const auto in_view = [&](const std::string& selector) {
        session.eval("document.querySelector(" + js_string(selector) +
                     ").scrollIntoView({block: 'nearest'}); document.activeElement.blur();"
                     " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
    };

    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.button);
        const std::string pane = "const pane = document.querySelector(" + js_string(mode.pane) + ");";
        switch_mode(session, mode, true);
        ASSERT_TRUE(wait_pane_shows(session, mode, "Penutup artikel."));
        for (size_t i = 0; i < page_ids.size(); ++i) {
            SCOPED_TRACE(page_ids[i]);
            in_view(link(mode, i));
            // The preview alone holds its place: side by side, the pane follows
            // the editor, which brings its cursor into view when the click
            // takes the focus from it.
            const bool pane_holds = mode.button == "preview";
            const std::string pane_scroll = pane + " return [pane.scrollTop, pane.scrollLeft];";
            Json before = session.eval(pane + where);
            if (pane_holds) before["pane"] = session.eval(pane_scroll);
            click(session, link(mode, i));
            settle(session);
            Json after = session.eval(pane + where);
            if (pane_holds) after["pane"] = session.eval(pane_scroll);
            EXPECT_EQ(after, before);
            key(session, "space");
            settle(session);
            EXPECT_FALSE(any_dialog(session));
            EXPECT_TRUE(view_active(session, "editor-view"));
            EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
        }
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(targets[i].first);
            in_view(link(mode, page_ids.size() + i));
            const Json before = session.eval(pane + where);
            click(session, link(mode, page_ids.size() + i));
            ASSERT_TRUE(session.wait_for_js(pane + "const h = pane.querySelector(" + js_string(targets[i].second) +
                                            R"(), a = h.getBoundingClientRect(), b = pane.getBoundingClientRect();
                return a.top >= b.top && a.bottom <= b.bottom;)"));
            EXPECT_EQ(session.eval(pane + where), before);
            session.eval(pane + " pane.scrollTop = 0; return null;");
        }
        switch_mode(session, mode, false);
    }
    EXPECT_EQ(read_file_bytes(root + "/content/posts/a.md"), text);
}

}  // namespace
}  // namespace ruvo::browser
