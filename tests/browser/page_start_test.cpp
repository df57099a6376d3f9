// The page's start, its section and article lists, the search filter and the
// sidebar's navigation, against real Hugo projects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

TEST(PageStart, WithoutSettingsShowsTheSettingsViewAndLoadsNothing) {
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    EXPECT_FALSE(view_active(session, "placeholder-view"));
    EXPECT_EQ(field(session, "hugoRootPath"), "");
    // Neither the sections, nor Git, nor the themes were asked for.
    EXPECT_EQ(options(session, "section-select"), Json::array({"Pilih Section..."}));
    EXPECT_EQ(options(session, "themeSelect"), Json::array({"Pilih Tema..."}));
    EXPECT_EQ(session.eval("return document.getElementById('git-init').style.display;"), "");
    EXPECT_EQ(session.eval("return document.getElementById('notificationModal').classList.contains('show');"), false);
}

TEST(PageStart, AnEmptyRootCountsAsNoRoot) {
    Session session(false);
    save_root_setting(session, "");
    session.start();
    ASSERT_TRUE(wait_view(session, "settings-view"));
    EXPECT_EQ(options(session, "section-select"), Json::array({"Pilih Section..."}));
}

TEST(PageStart, WithARootListsSectionsInCodeUnitOrderAndShowsTheStartView) {
    const std::string root = make_project("situs", "theme = 'ananke'");
    for (const char* section : {"about", "news", "Blog"}) add_article(root, section, "a.md", article("A"));
    g_mkdir_with_parents((root + "/themes/ananke").c_str(), 0755);
    Session session(false);
    start_on(session, root);
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    const Json expected = Json::array({"Pilih Section...", "Blog", "about", "news"});
    EXPECT_EQ(options(session, "section-select"), expected);
    EXPECT_EQ(options(session, "newSectionContent"), expected);
    EXPECT_EQ(field(session, "hugoRootPath"), root);
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('themeSelect').value === 'ananke';"));
    // Not a Git repository: only Git Init shows.
    EXPECT_EQ(session.eval("return ['git-init','git-btn','push-git-btn','status-git-btn']"
                           ".map(id => document.getElementById(id).style.display);"),
              Json::array({"inline-block", "none", "none", "none"}));
    EXPECT_EQ(field(session, "section-select"), "");
    EXPECT_FALSE(session.screenshot("start-view").empty());
}

TEST(PageStart, ArticlesAreListedInLocaleOrderWithTheirStates) {
    // The order follows the user's locale; under C it would be the POSIX order.
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en_US", 1);
    const std::string root = make_project();
    for (const char* file : {"zeta.md", "Beta.md", "alpha.md", "<b>&amp;.md"})
        add_article(root, "posts", file, article("T"));
    g_mkdir_with_parents((root + "/content/kosong").c_str(), 0755);
    Session session(false);
    start_on(session, root);

    choose_section(session, "posts");
    ASSERT_TRUE(wait_files(session));
    EXPECT_EQ(file_list(session), Json::array({"<b>&amp;.md", "alpha.md", "Beta.md", "zeta.md"}));
    // The odd name is text, not markup.
    EXPECT_EQ(session.eval("return document.querySelectorAll('#file-list b').length;"), 0);
    EXPECT_EQ(session.eval("return document.querySelector('#file-list a').dataset.filename;"), "<b>&amp;.md");

    choose_section(session, "kosong");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('file-list').textContent === 'Tidak ada file konten.';"));

    choose_section(session, "");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('file-list').textContent === 'Pilih section di atas.';"));
    EXPECT_EQ(session.eval("return document.querySelector('#file-list li').className;"), "p-2 text-muted-color");
}

TEST(PageStart, AFailedListingShowsInTheListAndKeepsTheNamesBefore) {
    const std::string root = make_project();
    add_article(root, "posts", "satu.md", article("Satu"));
    add_article(root, "hilang", "dua.md", article("Dua"));
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");
    ASSERT_TRUE(wait_files(session));

    sh("rm -rf " + quote(root + "/content/hilang"));
    choose_section(session, "hilang");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('file-list').textContent.startsWith('Error: ');"));
    EXPECT_EQ(session.eval("return document.querySelector('#file-list li').className;"), "p-2 text-danger-color");
    EXPECT_EQ(session.eval("return document.getElementById('notificationModal').classList.contains('show');"), false);

    // The search box still draws the names of the section loaded before.
    click(session, "#search-input");
    type(session, "s");
    EXPECT_EQ(file_list(session), Json::array({"satu.md"}));
}

TEST(PageStart, TheSearchFilterIgnoresCaseKeepsBlanksAndSurvivesHome) {
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en_US", 1);
    const std::string root = make_project();
    for (const char* file : {"kopi susu.md", "teh.md", "Kopi.md"}) add_article(root, "posts", file, article("T"));
    Session session(false);
    start_on(session, root);
    choose_section(session, "posts");
    ASSERT_TRUE(wait_files(session));

    click(session, "#search-input");
    type(session, "MD");
    EXPECT_EQ(file_list(session), Json::array({"kopi susu.md", "Kopi.md", "teh.md"}));
    fill(session, "search-input", " susu");
    EXPECT_EQ(file_list(session), Json::array({"kopi susu.md"}));
    fill(session, "search-input", " kopi");
    EXPECT_EQ(file_list(session), Json::array({"Tidak ada file konten."}));

    // Choosing a section shows all its files whatever the search holds.
    choose_section(session, "posts");
    ASSERT_TRUE(session.wait_for_js("return document.querySelectorAll('#file-list a').length === 3;"));

    // Home empties the list; typing draws the last names, which then cannot open.
    click(session, "#home-btn");
    EXPECT_EQ(session.eval("return document.getElementById('file-list').children.length;"), 0);
    EXPECT_EQ(field(session, "section-select"), "");
    fill(session, "search-input", "teh");
    EXPECT_EQ(file_list(session), Json::array({"teh.md"}));
    click(session, "#file-list a");
    ASSERT_TRUE(wait_notice(session, "Pilih section terlebih dahulu."));
    EXPECT_EQ(notice(session).title, "Error");
}

// Every item of the file list (its entries, or its note) as [file name, item
// classes, link target, icon classes, link text].
constexpr const char* kListEntries =
    "return [...document.querySelectorAll('#file-list li:not(.file-block)')].map((li) => {"
    " const a = li.firstElementChild;"
    " return a ? [a.dataset.filename, li.className, a.getAttribute('href'), a.firstElementChild.className,"
    " a.textContent] : [li.textContent]; });";

Json entries_of(const std::vector<std::string>& names) {
    Json out = Json::array();
    for (const std::string& name : names) out.push_back({name, "tree-file py-1", "#", "bi bi-markdown", " " + name});
    return out;
}

// Sets the search text and sends its input event, as many times as given, in one go.
void search_at_once(Session& session, std::initializer_list<std::string_view> texts) {
    std::string script = "const box = document.getElementById('search-input');";
    for (std::string_view text : texts)
        script += " box.value = " + js_string(text) + "; box.dispatchEvent(new Event('input', {bubbles: true}));";
    session.eval(script + " return null;");
}

// A section of 3,000 articles named catatan-0000.md to catatan-2999.md; answers their names.
std::vector<std::string> long_section(const std::string& root, std::string_view section) {
    const std::string folder = root + "/content/" + std::string(section);
    g_mkdir_with_parents(folder.c_str(), 0755);
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "catatan-%04d.md", i);
        names.push_back(name);
        write(folder + "/" + name, article("Catatan"));
    }
    return names;
}

// Starts on the project and chooses the section; returns once its list is drawn whole.
void show_whole_section(Session& session, const std::string& root, std::string_view section) {
    start_on(session, root);
    choose_section(session, section);
    ASSERT_TRUE(wait_files(session));
    ASSERT_TRUE(wait_list_drawn(session));
}

std::vector<std::string> matching(const std::vector<std::string>& names, std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (name.find(text) != std::string::npos) out.push_back(name);
    return out;
}

// The first names of the file list, as they stand in the document.
constexpr const char* kFirstEight =
    "return [...document.querySelectorAll('#file-list a')].slice(0, 8).map((a) => a.dataset.filename);";

std::vector<std::string> first_eight(const std::vector<std::string>& names) {
    return {names.begin(), names.begin() + 8};
}

TEST(PageStart, ALongSectionIsDrawnWholeAndFollowsTheLatestSearch) {
    const std::string root = make_project();
    const std::vector<std::string> names = long_section(root, "arsip");
    Session session(false);
    show_whole_section(session, root, "arsip");
    EXPECT_EQ(session.eval(kListEntries), entries_of(names));

    // Widening from a short list: the first screenful is there at once (the
    // rest may follow in later frames), then the whole list.
    search_at_once(session, {"catatan-29"});
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval(kListEntries), entries_of(matching(names, "catatan-29")));
    search_at_once(session, {"catatan-"});
    EXPECT_EQ(session.eval(kFirstEight), Json(first_eight(names)));
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval(kListEntries), entries_of(names));

    // Keystrokes that come before a drawing has finished supersede it.
    search_at_once(session, {"catatan-1", "catatan-", "CATATAN-2"});
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval(kListEntries), entries_of(matching(names, "catatan-2")));

    // An entry drawn in a later slice opens its article and alone carries the mark.
    open_article(session, "catatan-2987.md");
    EXPECT_EQ(session.eval("return [...document.querySelectorAll('#file-list a.active')].map((a) => a.dataset.filename);"),
              Json::array({"catatan-2987.md"}));
    EXPECT_EQ(session.eval("return currentOpenFile;"), "catatan-2987.md");
    search_at_once(session, {"catatan-29"});
    EXPECT_EQ(session.eval("return document.querySelectorAll('#file-list a.active').length;"), 0);

    // Home during an unfinished drawing leaves the list empty for good.
    search_at_once(session, {""});
    session.eval("document.getElementById('home-btn').click(); return null;");
    session.eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() =>"
                 " requestAnimationFrame(() => setTimeout(r, 100))))); return null;");
    EXPECT_EQ(session.eval("return document.getElementById('file-list').children.length;"), 0);
    EXPECT_EQ(session.eval("return document.getElementById('file-list').hasAttribute('aria-busy');"), false);
}

// A drawing that has not reached the end of the list when the next search
// comes must leave the list to the newest. The page draws the rows in view at
// once, and the entries further down only after the frame. Each search below
// changes the entries all along the list, and comes from an animation callback
// of the frame after the one before, asked for after the page asked for its
// own: so the earlier drawing has made its rows in view and still has the
// rest of the list before it.
TEST(PageStart, ANewerSearchSupersedesAnUnfinishedDrawing) {
    const std::string root = make_project();
    const std::vector<std::string> names = long_section(root, "arsip");
    Session session(false);
    show_whole_section(session, root, "arsip");

    // Each step: one search, then what the list shows in the same task.
    const std::string steps =
        "const box = document.getElementById('search-input');"
        " const list = document.getElementById('file-list');"
        " const search = (text) => { box.value = text; box.dispatchEvent(new Event('input', {bubbles: true}));"
        "   return [list.hasAttribute('aria-busy'),"
        "     [...list.querySelectorAll('a')].slice(0, 8).map((a) => a.dataset.filename)]; };"
        " const frame = () => new Promise((r) => requestAnimationFrame(r));"
        " const seen = [];"
        " seen.push(search('catatan-29')); await frame(); await new Promise((r) => setTimeout(r, 100));";
    const char* const searches[] = {"5", "1", "7"};
    std::string script = steps;
    for (const auto& search : searches) {
        script += " seen.push(await new Promise((r) => requestAnimationFrame(() => r(search(" + js_string(search) +
                  ")))));";
    }
    const Json seen = session.eval(script + " return seen.slice(1);");
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(searches[i]);
        // Unfinished, with the rows in view already right.
        EXPECT_EQ(seen[i][0], true);
        EXPECT_EQ(seen[i][1], Json(first_eight(matching(names, searches[i]))));
    }
    const std::string settled = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                " await new Promise((r) => setTimeout(r, 100));";
    constexpr const char* kBusy = "return document.getElementById('file-list').hasAttribute('aria-busy');";
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval(kListEntries), entries_of(matching(names, "7")));
    session.eval(settled + " return null;");
    EXPECT_EQ(session.eval(kListEntries), entries_of(matching(names, "7")));
    EXPECT_EQ(session.eval(kBusy), false);

    // Home ends an unfinished drawing for good: the list stays empty.
    EXPECT_EQ(session.eval("const box = document.getElementById('search-input'); box.value = '';"
                           " box.dispatchEvent(new Event('input', {bubbles: true}));"
                           " const busy = document.getElementById('file-list').hasAttribute('aria-busy');"
                           " document.getElementById('home-btn').click(); return busy;"),
              true);
    session.eval(settled + " return null;");
    EXPECT_EQ(session.eval("return document.getElementById('file-list').children.length;"), 0);
    EXPECT_EQ(session.eval(kBusy), false);
}

// What the user sees of a long list: at any scroll position, the entry under
// each point of the sidebar is the one of that row; Tab walks the entries one
// by one past the part in view; a search shows its entries from the first.
TEST(PageStart, ALongListShowsTheRightEntryWhereverItIsScrolledAndTabbed) {
    const std::string root = make_project();
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entri-%03d.md", i);
        names.push_back(name);
        add_article(root, "daftar", name, article("Entri"));
    }
    Session session(false);
    start_on(session, root);
    choose_section(session, "daftar");
    ASSERT_TRUE(wait_files(session));
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval(kListEntries), entries_of(names));

    // The names under the top, the middle and the bottom of the sidebar's
    // list (above its bottom margin), and the names those rows hold, once the
    // scroll has been drawn.
    const std::string seen =
        "const box = document.querySelector('.sidebar-content');"
        " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        " const b = box.getBoundingClientRect(); const list = document.getElementById('file-list');"
        " const row = [...list.querySelectorAll('a')].find((a) => a.getClientRects().length).parentElement"
        "   .getBoundingClientRect().height;"
        " return [b.top + 5, b.top + b.height / 2, b.bottom - 20].map((y) => {"
        "   const entry = document.elementFromPoint(b.left + b.width / 2, y)?.closest('.tree-file');"
        "   const index = Math.floor((y - b.top + box.scrollTop) / row);"
        "   return [entry ? entry.firstElementChild.dataset.filename : null,"
        "     list.querySelectorAll('.tree-file')[index].firstElementChild.dataset.filename]; });";
    for (const char* where : {"0", "box.scrollHeight / 3", "box.scrollHeight / 2 + 17", "box.scrollHeight"}) {
        SCOPED_TRACE(where);
        session.eval(std::string("const box = document.querySelector('.sidebar-content'); box.scrollTop = ") + where +
                     "; return null;");
        const Json under = session.eval(seen);
        ASSERT_EQ(under.size(), 3u);
        for (const Json& pair : under) EXPECT_EQ(pair[0], pair[1]);
    }
    // Scrolled to the end, the last entry is the last one shown.
    EXPECT_EQ(session.eval(seen)[2][0], names.back());

    // Tab from an entry reaches the entry 40 rows further down, past the rows drawn at first.
    session.eval("document.querySelector('.sidebar-content').scrollTop = 0;"
                 " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                 " document.querySelector('#file-list a[data-filename=\"entri-003.md\"]').focus(); return null;");
    for (int i = 0; i < 40; ++i) key(session, "Tab");
    EXPECT_EQ(session.eval("return document.activeElement.dataset.filename;"), "entri-043.md");
    EXPECT_EQ(session.eval(seen)[1][0], session.eval(seen)[1][1]);

    // A search while scrolled down shows its matches from the first.
    session.eval("document.querySelector('.sidebar-content').scrollTop = 20000; return null;");
    search_at_once(session, {"entri-1"});
    ASSERT_TRUE(wait_list_drawn(session));
    EXPECT_EQ(session.eval("return document.querySelector('.sidebar-content').scrollTop;"), 0);
    EXPECT_EQ(session.eval(seen)[0][0], "entri-100.md");
}

TEST(PageStart, AMissingContentFolderReportsTheSectionFailure) {
    const std::string root = make_project();
    sh("rm -rf " + quote(root + "/content"));
    Session session(false);
    save_root_setting(session, root);
    session.start();
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal memuat section: ');"));
    EXPECT_EQ(notice(session).title, "Error");
    EXPECT_EQ(options(session, "section-select"), Json::array({"Pilih Section..."}));
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_FALSE(session.screenshot("notification-error").empty());
}

TEST(PageStart, TheSettingsToggleSwitchesViewsAndResetsTheNavigation) {
    const std::string root = make_project();
    add_article(root, "posts", "satu.md", article("Satu"));
    Session session(false);
    start_on(session, root);
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    choose_section(session, "posts");
    ASSERT_TRUE(wait_files(session));

    click(session, "#toggle-settings-btn");
    EXPECT_TRUE(view_active(session, "settings-view"));
    EXPECT_EQ(field(session, "hugoRootPath"), root);
    EXPECT_EQ(session.eval("return document.getElementById('file-list').children.length;"), 0);
    EXPECT_EQ(session.eval("return currentSection;"), nullptr);
    click(session, "#toggle-settings-btn");
    EXPECT_TRUE(view_active(session, "placeholder-view"));
    EXPECT_EQ(session.eval("return document.querySelectorAll('.view.active').length;"), 1);
}

}  // namespace
}  // namespace ruvo::browser
