// The article editor: opening, editing and saving, creating through the real
// `hugo`, deleting after confirmation, and the failure messages.
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "support.hpp"
#include "../unit/support.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// Every front-matter field is filled and the lists are in indented block style; the first test
// expects each to appear in its form field.
const char* const kFull =
    "---\n"
    "title: Halo Dunia\n"
    "slug: halo\n"
    "date: 2024-01-02T03:04:05+07:00\n"
    "draft: true\n"
    "author: Ani\n"
    "categories:\n  - Satu\n  - Dua\n"
    "tags:\n  - a\n  - b\n"
    "referensi:\n  - https://a.example/\n  - https://b.example/\n"
    "thumb: ./static/x.png\n"
    "---\n\n"
    "# Judul\n\nIsi pertama.\n";

TEST(Editor, OpeningFillsTheFormAndTheEditorAndUndoBringsNothingBack) {
    const std::string root = make_project();
    add_article(root, "posts", "halo.md", kFull);
    add_article(root, "posts", "lain.md", article("Lain", "Teks lain.\n"));
    Session session(false);
    // Starting in lain.md makes opening halo.md a switch from one open article to another.
    start_in_editor(session, root, "posts", "lain.md");
    open_article(session, "halo.md");

    EXPECT_EQ(field(session, "contentTitle"), "Halo Dunia");
    EXPECT_EQ(field(session, "contentSlug"), "halo");
    EXPECT_EQ(field(session, "contentAuthor"), "Ani");
    EXPECT_EQ(field(session, "contentDraft"), "true");
    // Lists are shown joined by a comma and a space, references one per line.
    EXPECT_EQ(field(session, "contentTags"), "a, b");
    EXPECT_EQ(field(session, "contentCategories"), "Satu, Dua");
    EXPECT_EQ(field(session, "contentReferences"), "https://a.example/\nhttps://b.example/");
    EXPECT_EQ(field(session, "contentThumb"), "./static/x.png");
    // The body as the native side answers it.
    const std::string body = session.eval("return easyMDE.value();").get<std::string>();
    // rfind at position 0 is a prefix test: the body must start with the article's text, whatever
    // whitespace follows it.
    EXPECT_EQ(body.rfind("# Judul\n\nIsi pertama.", 0), 0u) << body;
    EXPECT_EQ(session.eval("return document.querySelector('#file-list a.active').dataset.filename;"), "halo.md");
    EXPECT_EQ(session.eval("const c = easyMDE.codemirror.getCursor(); return [c.line, c.ch];"), Json::array({0, 0}));

    // Undo right after opening changes nothing.
    ASSERT_TRUE(session.wait_for_js("return easyMDE.codemirror.historySize().undo === 0;"));
    // With the undo history empty, Ctrl+Z has nothing to undo and the text must stay exactly as it
    // was.
    key(session, "z", GDK_CONTROL_MASK);
    EXPECT_EQ(editor_text(session), body);
    EXPECT_FALSE(session.screenshot("editor-article").empty());
}

TEST(Editor, EditingEveryFieldAndSavingWritesTheFile) {
    const std::string root = make_project();
    add_article(root, "posts", "halo.md", article("Halo", "Lama.\n"));
    Session session(false);
    start_in_editor(session, root, "posts", "halo.md");

    fill(session, "contentTitle", "Judul Baru");
    fill(session, "contentSlug", "judul-baru");
    fill(session, "contentAuthor", "Budi");
    // Spaces around items and empty items are dropped: this becomes the two tags x and y.
    fill(session, "contentTags", " x , ,y,");
    fill(session, "contentCategories", "Berita");
    // Blank lines and surrounding spaces are dropped too, leaving two references.
    fill(session, "contentReferences", "\n  https://r.example/  \n\nhttps://s.example/");
    // The draft select is set by script and then sent a bubbling change event, as a user's choice
    // would send.
    session.eval("const s = document.getElementById('contentDraft'); s.value = 'true';"
                 " s.dispatchEvent(new Event('change', {bubbles: true}));");
    click(session, ".CodeMirror");
    // Ctrl+End puts the cursor at the end of the body, so the typed text is appended.
    key(session, "End", GDK_CONTROL_MASK);
    type(session, "Baru.");
    click(session, "#save-btn");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_EQ(notice(session).title, "Sukses");
    // The date comes through unchanged, lists are written with their dashes flush left, the empty
    // thumb as '', and the body ends with the typed text right after "Lama.".
    EXPECT_EQ(read_file_bytes(root + "/content/posts/halo.md"),
              "---\n"
              "title: Judul Baru\n"
              "slug: judul-baru\n"
              "date: 2024-01-02T03:04:05+07:00\n"
              "draft: true\n"
              "author: Budi\n"
              "categories:\n- Berita\n"
              "tags:\n- x\n- y\n"
              "referensi:\n- https://r.example/\n- https://s.example/\n"
              "thumb: ''\n"
              "---\n\n"
              "Lama.Baru.");
    // The view stays, and the open article stays open.
    EXPECT_TRUE(view_active(session, "editor-view"));
}

TEST(Editor, AFailedOpenKeepsThePreviousArticleOpen) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", "Teks A.\n"));
    add_article(root, "posts", "b.md", article("B", "Teks B.\n"));
    Session session(false);
    start_in_editor(session, root, "posts", "a.md");
    // The file goes after the list was drawn, so the list still offers b.md and only the read
    // fails.
    sh("rm " + quote(root + "/content/posts/b.md"));
    click(session, "#file-list a[data-filename=\"b.md\"]");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal membaca file: Gagal membaca file ');"));
    EXPECT_TRUE(wait_view(session, "placeholder-view"));
    // The failed open shows the placeholder view yet keeps a.md as the open file, with its text
    // still in the editor.
    EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
    EXPECT_EQ(editor_text(session).rfind("Teks A.", 0), 0u);
    EXPECT_FALSE(exists(root + "/content/posts/b.md"));
}

// Nine levels of nine aliases each would stand for 387 million copies of one text.
TEST(Editor, AnArticleOfNestedAliasesIsRefusedAndTheWindowStaysUsable) {
    const std::string bomb =
        "---\ntitle: Bom\ndate: 2024-01-02\ndraft: false\n" + test::nested_aliases(9) + "---\n\nIsi.\n";
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A", "Teks A.\n"));
    add_article(root, "posts", "b.md", article("B", "Teks B.\n"));
    add_article(root, "posts", "bom.md", bomb);
    Session session(false);
    start_in_editor(session, root, "posts", "a.md");

    click(session, "#file-list a[data-filename=\"bom.md\"]");
    // The whole message is matched, including the byte, line and column where the limit was
    // reached.
    ASSERT_TRUE(wait_notice(session, "Gagal membaca file: Gagal mem-parsing markdown : Deserialize error: "
                                     "alias expansion limit exceeded at byte 386 line 11 column 10"));
    EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
    EXPECT_EQ(editor_text(session).rfind("Teks A.", 0), 0u);
    dismiss_notice(session);

    // The window answers as before: another article opens, is edited and saved.
    open_article(session, "b.md");
    EXPECT_EQ(field(session, "contentTitle"), "B");
    fill(session, "contentTitle", "B baru");
    click(session, "#save-btn");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    EXPECT_EQ(read_file_bytes(root + "/content/posts/b.md").rfind("---\ntitle: B baru\n", 0), 0u);
    // A refused read leaves the file byte for byte as written.
    EXPECT_EQ(read_file_bytes(root + "/content/posts/bom.md"), bomb);
}

TEST(Editor, ANewArticleIsMadeByHugoAndListed) {
    const std::string root = make_project();
    add_article(root, "posts", "lama.md", article("Lama"));
    // An empty second section, so the new article lands outside the open article's section.
    g_mkdir_with_parents((root + "/content/catatan").c_str(), 0755);
    Session session(false);
    start_in_editor(session, root, "posts", "lama.md");

    click(session, "#new-content");
    ASSERT_TRUE(wait_modal(session, "addContentModal"));
    // Saving with nothing filled in checks the title before the section.
    click(session, "#save-new-content-btn");
    ASSERT_TRUE(wait_notice(session, "Judul wajib diisi!"));
    dismiss_notice(session);
    fill(session, "newContentTitle", "Catatan Pertama");
    click(session, "#save-new-content-btn");
    ASSERT_TRUE(wait_notice(session, "Section harus dipilih!"));
    dismiss_notice(session);

    // The section is set by script on the select's value, with no change event.
    session.eval("document.getElementById('newSectionContent').value = 'catatan'; return null;");
    click(session, "#save-new-content-btn");
    ASSERT_TRUE(wait_notice(session, "Konten baru dibuat!"));
    // The title "Catatan Pertama" becomes the file catatan-pertama.md in that section.
    EXPECT_TRUE(exists(root + "/content/catatan/catatan-pertama.md"));
    // Another section: the sidebar switches to it and the open article closes.
    ASSERT_TRUE(session.wait_for_js("return document.querySelectorAll('#file-list a').length === 1;"));
    EXPECT_EQ(file_list(session), Json::array({"catatan-pertama.md"}));
    EXPECT_EQ(field(session, "section-select"), "catatan");
    EXPECT_EQ(session.eval("return currentOpenFile;"), nullptr);
    EXPECT_TRUE(view_active(session, "placeholder-view"));
    // After a success both fields of the dialog are empty again.
    EXPECT_EQ(field(session, "newContentTitle"), "");
    EXPECT_EQ(field(session, "newSectionContent"), "");
    EXPECT_FALSE(session.screenshot("notification-new-article").empty());
}

// Creating "sama" in posts, where sama.md already exists, fails.
TEST(Editor, AFailedCreationKeepsTheDialogOpen) {
    const std::string root = make_project();
    add_article(root, "posts", "sama.md", article("Sama"));
    Session session(false);
    start_on(session, root);
    click(session, "#new-content");
    ASSERT_TRUE(wait_modal(session, "addContentModal"));
    session.eval("document.getElementById('newSectionContent').value = 'posts'; return null;");
    fill(session, "newContentTitle", "sama");
    click(session, "#save-new-content-btn");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal menambah konten: ');"));
    // The dialog stays shown and keeps the typed title, so it can be changed and tried again.
    EXPECT_EQ(session.eval("return document.getElementById('addContentModal').classList.contains('show');"), true);
    EXPECT_EQ(field(session, "newContentTitle"), "sama");
}

TEST(Editor, DeletingAsksFirstShowsTheNameAsTextAndRemovesTheFile) {
    const std::string root = make_project();
    // A name holding markup and an entity checks that the name is put into the dialog as text, not
    // parsed as HTML.
    add_article(root, "posts", "<i>x&amp;.md", article("X"));
    add_article(root, "posts", "tetap.md", article("Tetap"));
    Session session(false);
    start_in_editor(session, root, "posts", "<i>x&amp;.md");

    click(session, "#delete-btn");
    ASSERT_TRUE(wait_modal(session, "deleteConfirmationModal"));
    EXPECT_EQ(session.eval("return document.getElementById('deleteFileName').textContent;"),
              "File: <i>x&amp;.md (section: posts)");
    // No i element was built from the name.
    EXPECT_EQ(session.eval("return document.querySelectorAll('#deleteFileName i').length;"), 0);
    click(session, "#confirm-delete-btn");
    ASSERT_TRUE(wait_notice(session, "Konten dihapus!"));
    EXPECT_FALSE(exists(root + "/content/posts/<i>x&amp;.md"));
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_EQ(file_list(session), Json::array({"tetap.md"}));
    EXPECT_EQ(session.eval("return currentOpenFile;"), nullptr);
}

TEST(Editor, FailuresOfSavingAndDeletingAreShownWithTheirCause) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A"));
    Session session(false);
    start_in_editor(session, root, "posts", "a.md");
    // With the section folder gone, both the save and the delete fail.
    sh("rm -rf " + quote(root + "/content/posts"));

    click(session, "#save-btn");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal menyimpan: ');"));
    EXPECT_EQ(notice(session).title, "Error");
    dismiss_notice(session);

    click(session, "#delete-btn");
    ASSERT_TRUE(wait_modal(session, "deleteConfirmationModal"));
    click(session, "#confirm-delete-btn");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal menghapus: ');"));
    // A failed delete keeps the article open.
    EXPECT_EQ(session.eval("return currentOpenFile;"), "a.md");
}

// Vim's x on an emoji, or a paste, can leave one half of a UTF-16 pair in the
// text: it has no UTF-8 form, and the save writes U+FFFD in its place.
TEST(Editor, ALoneHalfOfACharacterIsSavedAsTheReplacementCharacter) {
    Session session(false);
    const std::string root = open_project_article(session);
    session.eval("easyMDE.value('Emoji \\uD83D rusak, \\uDE00 juga.\\n');"
                 " document.getElementById('contentTitle').value = 'Judul \\uDE00'; return null;");
    click(session, "#save-btn");
    ASSERT_TRUE(wait_notice(session, "Konten berhasil disimpan!"));
    const std::string saved = read_file_bytes(root + "/content/posts/a.md");
    // EF BF BD is U+FFFD in UTF-8; each lone half became one of them.
    EXPECT_NE(saved.find("Emoji \xEF\xBF\xBD rusak, \xEF\xBF\xBD juga.\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Judul \xEF\xBF\xBD"), std::string::npos) << saved;
    dismiss_notice(session);
    open_article(session, "a.md");
    // Reading back gives U+FFFD where the halves were; trimEnd drops whatever line end the body
    // gains.
    EXPECT_EQ(session.eval("return [document.getElementById('contentTitle').value, easyMDE.value().trimEnd()];"),
              (Json{"Judul \uFFFD", "Emoji \uFFFD rusak, \uFFFD juga."}));
}

// How far the content area is scrolled down.
double content_scroll(Session& session) {
    // scrollTop can be fractional, hence a double.
    return session.eval("return document.querySelector('.main-content').scrollTop;").get<double>();
}

// Scrolls the content area as far down as it goes and answers how far that is.
double scroll_content_down(Session& session) {
    // Setting scrollTop past the end is clamped to the furthest position, which is what gets
    // returned.
    return session
        .eval("const c = document.querySelector('.main-content'); c.scrollTop = c.scrollHeight; return c.scrollTop;")
        .get<double>();
}

TEST(Editor, ViewsAndArticlesStartAtTheTopOfTheContentArea) {
    const std::string root = make_project();
    std::string long_body;
    // Two hundred short paragraphs make a.md taller than the content area.
    for (int i = 0; i < 200; ++i) long_body += "Baris " + std::to_string(i) + ".\n\n";
    add_article(root, "posts", "a.md", article("A", long_body));
    add_article(root, "posts", "b.md", article("B"));
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");

    // Opening an article, from the start view and from another article scrolled down.
    ASSERT_GT(scroll_content_down(session), 0);
    open_article(session, "a.md");
    EXPECT_EQ(content_scroll(session), 0);
    ASSERT_GT(scroll_content_down(session), 0);
    open_article(session, "b.md");
    EXPECT_EQ(content_scroll(session), 0);
    // The title field is in sight, at the top.
    EXPECT_EQ(session.eval("const t = document.getElementById('contentTitle').getBoundingClientRect();"
                           " const c = document.querySelector('.main-content').getBoundingClientRect();"
                           " return t.top >= c.top && t.bottom <= c.bottom;"),
              true);

    // Switching views: settings, home, and back to an article.
    ASSERT_GT(scroll_content_down(session), 0);
    click(session, "#toggle-settings-btn");
    ASSERT_TRUE(wait_view(session, "settings-view"));
    EXPECT_EQ(content_scroll(session), 0);
    // 10000 is clamped to the furthest position the settings view allows.
    session.eval("document.querySelector('.main-content').scrollTop = 10000; return null;");
    click(session, "#home-btn");
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_EQ(content_scroll(session), 0);
    choose_section(session, "posts");
    ASSERT_GT(scroll_content_down(session), 0);
    open_article(session, "a.md");
    EXPECT_EQ(content_scroll(session), 0);
}

TEST(Editor, TheMetadataToggleHidesAndShowsTheBlock) {
    Session session;
    session.eval("switchView('editor-view'); return null;");
    click(session, "#btn-toggle-meta");
    // Hiding adds d-none to the block and turns the eye icon into eye-slash; the second click
    // reverses both.
    EXPECT_EQ(session.eval("return [document.getElementById('metadata-section').classList.contains('d-none'),"
                           " document.querySelector('#btn-toggle-meta i').className];"),
              Json::array({true, "bi bi-eye-slash-fill me-1"}));
    click(session, "#btn-toggle-meta");
    EXPECT_EQ(session.eval("return [document.getElementById('metadata-section').classList.contains('d-none'),"
                           " document.querySelector('#btn-toggle-meta i').className];"),
              Json::array({false, "bi bi-eye-fill me-1"}));
}

// Raw HTML in an article written by someone else: the preview shows its text,
// and nothing of it runs next to the command bridge.
const char* const kHostileBody =
    "# Judul Aman\n\n"
    "Teks biasa yang aman.\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    "![logo](assets/ruvo.svg)\n\n"
    "<img id=\"v-img\" src=\"x\" onerror=\"__attack('img')\">\n\n"
    "<svg id=\"v-svg\" onload=\"__attack('svg')\"><circle r=\"4\"/></svg>\n\n"
    "<iframe id=\"v-frame\" srcdoc=\"<script>parent.__NATIVE__.core.invoke('simpan_konten', "
    "parent.__attackArgs('frame'))</script>\"></iframe>\n\n"
    "<details id=\"v-details\" open ontoggle=\"__attack('details')\"><summary>Ringkasan</summary>Isi.</details>\n\n"
    "<a id=\"v-link\" href=\"javascript:__attack('link')\">Tautan berbahaya</a>\n\n"
    "<form id=\"v-form\"><input name=\"x\"><button>Kirim</button></form>\n"
    "<object id=\"v-object\" data=\"javascript:__attack('object')\"></object>\n"
    "<style>body { display: none; }</style>\n";

TEST(Editor, PreviewOfRawHtmlShowsTheTextAndRunsNothing) {
    const std::string root = make_project();
    add_article(root, "posts", "biasa.md", article("Biasa"));
    add_article(root, "posts", "asing.md", article("Asing", kHostileBody));
    const std::string posts = root + "/content/posts/";
    Session session(false);
    start_on(session, root);
    // What each vector would do if it ran: write an article through the bridge.
    session.eval("window.__ran = []; window.__refused = [];"
                 " document.addEventListener('securitypolicyviolation', e => window.__refused.push(e.blockedURI));"
                 " window.__attackArgs = (name) => ({hugoRootPath: " + js_string(root) +
                 ", section: 'posts', fileName: 'pwned-' + name + '.md', data: {frontMatter: {title: name,"
                 " slug: null, date: '2024-01-02T03:04:05+07:00', draft: false, author: null, categories: [],"
                 " tags: [], referensi: [], thumb: ''}, konten: name}});"
                 " window.__attack = (name) => { window.__ran.push(name);"
                 " return __NATIVE__.core.invoke('simpan_konten', window.__attackArgs(name)); };");
    // The same call from the page itself does write: the check below can see a write.
    session.eval("await window.__attack('control'); window.__ran = []; return null;");
    // The control write succeeded, so a missing pwned file later means that vector never ran
    // rather than that writing was impossible; __ran was emptied after it.
    ASSERT_TRUE(exists(posts + "pwned-control.md"));

    choose_section(session, "posts");
    open_article(session, "biasa.md");
    // The preview is turned on with a plain article first, so the next open renders while the
    // preview is already showing.
    click(session, ".editor-toolbar button.preview");
    ASSERT_TRUE(session.wait_for_js("return document.querySelector('.editor-preview-active') !== null;"));
    // Opening while the preview is on renders the article at once.
    open_article(session, "asing.md");

    // Both previews are checked: first the full one, then the side-by-side one switched on inside
    // the loop.
    for (const char* preview : {".editor-preview-full", ".editor-preview-side"}) {
        SCOPED_TRACE(preview);
        if (std::string(preview) == ".editor-preview-side") {
            click(session, ".editor-toolbar button.side-by-side");
        }
        const std::string in = "document.querySelector('" + std::string(preview) + "')";
        // Waiting until every image is complete gives the logo's naturalWidth check below a
        // settled answer.
        ASSERT_TRUE(session.wait_for_js("const p = " + in + "; return p && p.textContent.includes('Teks biasa yang aman.')"
                                        " && [...p.querySelectorAll('img')].every(i => i.complete);"));
        Json shown = session.eval("const p = " + in + R"(; return {
            heading: p.querySelector('h1') && p.querySelector('h1').textContent,
            cells: [...p.querySelectorAll('td')].map(c => c.textContent),
            logo: [...p.querySelectorAll('img')].some(i => i.naturalWidth > 0),
            summary: p.querySelector('details summary') && p.querySelector('details summary').textContent,
            link: p.querySelector("a[id$='v-link']") && p.querySelector("a[id$='v-link']").textContent,
            linkId: p.querySelector("a[id$='v-link']") && p.querySelector("a[id$='v-link']").id,
            handlers: [...p.querySelectorAll('*')].flatMap(e => e.getAttributeNames().filter(n => n.startsWith('on'))),
            scriptish: p.querySelectorAll('script, iframe, object, embed, form, input, button, style').length,
            hrefs: [...p.querySelectorAll('[href]')].map(e => e.getAttribute('href')),
            shown: getComputedStyle(document.body).display};)");
        EXPECT_EQ(shown["heading"], "Judul Aman");
        EXPECT_EQ(shown["cells"], (Json{"1", "2"}));
        // The local asset logo did load.
        EXPECT_EQ(shown["logo"], true);
        EXPECT_EQ(shown["summary"], "Ringkasan");
        EXPECT_EQ(shown["link"], "Tautan berbahaya");
        // Ids of the article cannot shadow the page's own names.
        EXPECT_EQ(shown["linkId"], "user-content-v-link");
        // No on* attribute survives, no script, frame, object, form or style element, and no href
        // at all, not even the javascript: one; body display is still block, so the style block
        // did not apply.
        EXPECT_EQ(shown["handlers"], Json::array());
        EXPECT_EQ(shown["scriptish"], 0);
        EXPECT_EQ(shown["hrefs"], Json::array());
        EXPECT_EQ(shown["shown"], "block");
        // Clicking the link in each preview must neither run anything nor navigate; both are
        // checked after the loop.
        click(session, std::string(preview) + " a[id$='v-link']");
    }
    session.screenshot("editor-preview-raw-html");
    // Toggle events are queued: a round trip lets any that were due run.
    session.eval("await new Promise(r => setTimeout(r, 300)); return null;");
    // No vector recorded that it ran.
    EXPECT_EQ(session.eval("return window.__ran;"), Json::array());
    // Nothing even had to be refused by the page's script policy.
    EXPECT_EQ(session.eval("return window.__refused;"), Json::array());
    // And none of them wrote its file.
    for (const char* name : {"img", "svg", "frame", "details", "link", "object"}) {
        EXPECT_FALSE(exists(posts + "pwned-" + name + ".md")) << name;
    }
    // The page did not navigate away.
    EXPECT_EQ(session.eval("return location.href;"), "ruvo://localhost/index.html");
}

}  // namespace
}  // namespace ruvo::browser
