// The settings view: the project root from the real folder-picker hook, a new
// site made by the real `hugo`, and the theme manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

// Picking a root through the folder-picker hook saves it, shows a notice, switches to the
// placeholder view, fills the field, lists the project's sections and writes a config holding only
// that root.
TEST(SettingsView, ChoosingTheRootSavesItAndLoadsTheProject) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A"));
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    std::vector<std::string> titles;
    shell::DialogTestHooks hooks;
    // The hook records each picker title, checks that a folder picker is asked for, and answers
    // with the project root.
    hooks.open = [&](const shell::PickerOptions& o) {
        titles.push_back(o.title.value_or(""));
        EXPECT_TRUE(o.directory);
        return Json(root);
    };
    session.answer_dialogs(hooks);
    click(session, "#btn-browse-hugo");
    ASSERT_TRUE(wait_notice(session, "Pengaturan disimpan!"));
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_EQ(titles, std::vector<std::string>{"Pilih Folder Hugo"});
    EXPECT_EQ(field(session, "hugoRootPath"), root);
    // The placeholder entry is followed by "posts", the one section folder that add_article made.
    EXPECT_EQ(options(session, "section-select"), Json::array({"Pilih Section...", "posts"}));
    // The saved config lies under the session's config directory and holds the single key
    // hugo_root_path.
    EXPECT_EQ(Json::parse(read_file_bytes(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json")),
              (Json{{"hugo_root_path", root}}));
    EXPECT_EQ(file_list(session), Json::array({"Tidak ada file konten."}));
}

// The real GTK folder picker that is open now, or null.
GtkFileChooser* open_file_chooser() {
    GtkFileChooser* found = nullptr;
    // The toplevel list must be freed with g_list_free, but its windows are not owned by it. If
    // several visible file chooser dialogs exist, the last one in the list is returned.
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) found = GTK_FILE_CHOOSER(window);
    }
    g_list_free(windows);
    return found;
}

// Opens the real picker with a click on `button`, answers the folder it
// shows first, and cancels it as the user would.
std::string picker_start_folder(Session& session, std::string_view button) {
    click(session, button);
    GtkFileChooser* chooser = nullptr;
    // The lambda stores the chooser it finds, so on success `chooser` is already set. On a
    // timeout, the test records a failure and returns an empty string.
    if (!session.wait_until([&] { return (chooser = open_file_chooser()) != nullptr; })) {
        ADD_FAILURE() << "no folder picker";
        return "";
    }
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    // Returns a newly allocated string, or null when the chooser shows no folder, which is
    // reported as the marker text below; the string must be released with g_free.
    char* folder = gtk_file_chooser_get_current_folder(chooser);
    std::string shown = folder ? folder : "(none: Recent)";
    g_free(folder);
    // Cancels the dialog as a user would, so no folder is handed back to the page.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    // Waits until the dialog is gone, so a later call cannot find this one still open.
    EXPECT_TRUE(session.wait_until([] { return open_file_chooser() == nullptr; }));
    return shown;
}

// With no root, the picker opens in the home folder. Once a root is saved, both the root picker
// and the new-site picker open in it. After the root folder is deleted, the new-site picker falls
// back to home, although the field still names the deleted root.
TEST(SettingsView, TheFolderPickerStartsInTheProjectRootElseInTheHomeFolder) {
    const std::string root = make_project();
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    // No project root yet.
    EXPECT_EQ(picker_start_folder(session, "#btn-browse-hugo"), session.home());
    // Cancelling leaves the root field empty.
    EXPECT_EQ(field(session, "hugoRootPath"), "");

    shell::DialogTestHooks hooks;
    hooks.open = [&](const shell::PickerOptions&) { return Json(root); };
    session.answer_dialogs(hooks);
    click(session, "#btn-browse-hugo");
    ASSERT_TRUE(wait_notice(session, "Pengaturan disimpan!"));
    dismiss_notice(session);
    // Empty hooks, so the following clicks open the real picker again, as picker_start_folder
    // needs.
    session.answer_dialogs({});

    // Saving the root switched away from the settings view, so the toggle brings it back.
    click(session, "#toggle-settings-btn");
    ASSERT_TRUE(wait_view(session, "settings-view"));
    EXPECT_EQ(picker_start_folder(session, "#btn-browse-hugo"), root);
    click(session, "#new-site-btn");
    ASSERT_TRUE(wait_modal(session, "newSiteModal"));
    EXPECT_EQ(picker_start_folder(session, "#btn-path-new-site"), root);
    // Cancelling the new-site picker leaves its path field empty.
    EXPECT_EQ(field(session, "newSitePath"), "");

    // The saved root has gone away since.
    sh("rm -rf " + quote(root));
    EXPECT_EQ(picker_start_folder(session, "#btn-path-new-site"), session.home());
    // The field still shows the deleted root; only the picker's starting folder changed.
    EXPECT_EQ(field(session, "hugoRootPath"), root);
}

// The config names theme 'hilang', which has no folder, while the folders alpha and "<b>eta" do
// exist. The select shows the missing theme selected but disabled with a "not found" suffix.
// Choosing alpha and applying it writes alpha into config.toml and restores the button.
TEST(SettingsView, AMissingCurrentThemeIsMarkedAndApplyingWritesTheConfig) {
    const std::string root = make_project("situs", "theme = 'hilang'");
    for (const char* t : {"alpha", "<b>eta"}) g_mkdir_with_parents((root + "/themes/" + t).c_str(), 0755);
    Session session(false);
    start_on(session, root);
    // More than two options means the theme folders have arrived, beyond the placeholder and the
    // missing entry.
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('themeSelect').options.length > 2;"));
    Json shown = session.eval("const s = document.getElementById('themeSelect');"
                              " return [s.value, [...s.options].map(o => [o.textContent, o.disabled])];");
    EXPECT_EQ(shown[0], "hilang");
    const Json names = Json::array({Json::array({"Pilih Tema...", false}), Json::array({"alpha", false}),
                                    Json::array({"<b>eta", false}), Json::array({"hilang (Tidak ditemukan)", true})});
    // The theme folders come in the order of the answer.
    EXPECT_EQ(shown[1].size(), 4u);
    EXPECT_EQ(shown[1][0], names[0]);
    EXPECT_EQ(shown[1][3], names[3]);

    // Sets the value directly, without a change event; the apply step reads the select as it
    // stands.
    session.eval("document.getElementById('themeSelect').value = 'alpha'; return null;");
    click(session, "#toggle-settings-btn");
    ASSERT_TRUE(wait_view(session, "settings-view"));
    click(session, "#btn-apply-theme");
    // The "Ganti Tema" title marks the moment the apply request has been answered.
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === 'Ganti Tema';"));
    EXPECT_NE(read_file_bytes(root + "/config.toml").find("alpha"), std::string::npos);
    // After the answer, the button is enabled again and shows its normal label.
    EXPECT_EQ(session.eval("return document.getElementById('btn-apply-theme').disabled;"), false);
    EXPECT_EQ(session.eval("return document.getElementById('btn-apply-theme').textContent.trim();"), "Terapkan Tema");
}

// With config.toml removed, the theme sync at startup fails and leaves a single failure entry in
// the select. Applying with no theme chosen then only warns, and that warning carries the title
// "Sukses".
TEST(SettingsView, ApplyingWithoutAThemeWarnsAndAMissingConfigFailsTheList) {
    const std::string root = make_project();
    sh("rm " + quote(root + "/config.toml"));
    Session session(false);
    // The root is saved before start, so the page loads that project as it starts.
    save_root_setting(session, root);
    session.start();
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent.startsWith('Gagal sinkronisasi tema: ');"));
    EXPECT_EQ(options(session, "themeSelect"), Json::array({"Gagal memuat data"}));
    dismiss_notice(session);
    click(session, "#toggle-settings-btn");
    click(session, "#btn-apply-theme");
    ASSERT_TRUE(wait_notice(session, "Silakan pilih tema terlebih dahulu."));
    EXPECT_EQ(notice(session).title, "Sukses");
}

// Creating a site checks the name first, then the folder. When both are given, the cleaned name
// "blog-saya" is announced, hugo makes the site under the chosen parent, the site becomes the
// root, the name field is cleared and the placeholder view shows.
TEST(SettingsView, ANewSiteIsMadeByHugoAndBecomesTheRoot) {
    const std::string parent = make_temp_dir("ruvo-page-new-site");
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    shell::DialogTestHooks hooks;
    hooks.open = [&](const shell::PickerOptions&) { return Json(parent); };
    session.answer_dialogs(hooks);
    click(session, "#new-site-btn");
    ASSERT_TRUE(wait_modal(session, "newSiteModal"));
    click(session, "#create-new-site");
    ASSERT_TRUE(wait_notice(session, "Nama site wajib diisi!"));
    dismiss_notice(session);
    fill(session, "newSiteName", "Blog Saya");
    click(session, "#create-new-site");
    ASSERT_TRUE(wait_notice(session, "Lokasi folder wajib dipilih!"));
    dismiss_notice(session);
    click(session, "#btn-path-new-site");
    // The picker hook answers asynchronously, so the test waits until the path field is filled
    // before creating.
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('newSitePath').value !== '';"));
    click(session, "#create-new-site");
    // The cleaned-name notice comes first; the "Site Baru" title shows only once the site is made.
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent === 'Nama site akan disimpan sebagai: blog-saya';"));
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === 'Site Baru';"));
    const std::string site = parent + "/blog-saya";
    EXPECT_TRUE(exists(site + "/content"));
    EXPECT_EQ(field(session, "hugoRootPath"), site);
    // The final notice states where the site was made.
    EXPECT_NE(notice(session).text.find("di: " + site), std::string::npos);
    EXPECT_EQ(field(session, "newSiteName"), "");
    EXPECT_TRUE(view_active(session, "placeholder-view"));
}

// Records every notice the dialog shows, from before the click that starts them.
void record_notices(Session& session) {
    // A MutationObserver on the whole notification modal compares the current title and body HTML
    // with the last recorded entry and appends only on a change, so the many mutations of one
    // update become one entry. It must be installed before the click whose notices are wanted.
    session.eval(
        "window.__notices = []; const body = document.getElementById('notificationModalBody');"
        " const seen = () => { const last = window.__notices[window.__notices.length - 1];"
        "   const now = {title: document.getElementById('notificationModalTitle').textContent,"
        "     text: body.textContent, html: body.innerHTML};"
        "   if (!last || last.html !== now.html || last.title !== now.title) window.__notices.push(now); };"
        " new MutationObserver(seen).observe(document.getElementById('notificationModal'),"
        "   {subtree: true, childList: true, characterData: true});"
        " return null;");
}

Json notices_seen(Session& session) { return session.eval("return window.__notices;"); }

// Opens the new-site dialog with the folder picker answering `folder`, and fills it.
void fill_new_site(Session& session, const std::string& folder, std::string_view name) {
    shell::DialogTestHooks hooks;
    hooks.open = [folder](const shell::PickerOptions& o) {
        EXPECT_EQ(o.title.value_or(""), "Pilih Folder Project Baru");
        return Json(folder);
    };
    session.answer_dialogs(std::move(hooks));
    click(session, "#new-site-btn");
    ASSERT_TRUE(wait_modal(session, "newSiteModal"));
    click(session, "#btn-path-new-site");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('newSitePath').value !== '';"));
    // Sets the name and dispatches a bubbling input event, so the page's listeners see it as typed
    // text; js_string turns the name into a JavaScript string literal.
    session.eval("const n = document.getElementById('newSiteName'); n.value = " + js_string(name) +
                 "; n.dispatchEvent(new Event('input', {bubbles: true})); return null;");
}

// True once the notification modal carries the show class and has the given title, so a title left
// in a hidden modal does not count.
bool wait_title(Session& session, std::string_view title) {
    return session.wait_for_js("return document.getElementById('notificationModal').classList.contains('show') &&"
                               " document.getElementById('notificationModalTitle').textContent === " +
                                   js_string(title) + ";");
}

// The name is cleaned before it is shown, and the cleaned name is announced only when it differs
// from what was typed. In the third case, hugo makes "blog--saya\tku" while the page shows
// "blog-saya-ku", so the folder and the shown name differ.
TEST(SettingsView, TheCleanedNameIsAnnouncedOnlyWhenItDiffers) {
    struct Case {
        std::string name;
        std::string folder;     // made by hugo
        std::string cleaned;    // shown to the user
        bool announced;         // a notice of the cleaned name comes first
    };
    const std::vector<Case> cases = {
        {"blog", "blog", "blog", false},
        {"Blog", "blog", "blog", true},
        {"Blog  Saya\tKu", "blog--saya\tku", "blog-saya-ku", true},
    };
    // Each case uses its own parent folder and session, so sites and notices from one case never
    // meet the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = make_temp_dir("ruvo-page-new-site");
        Session session;
        ASSERT_TRUE(wait_view(session, "settings-view"));
        fill_new_site(session, parent, c.name);
        // Recording starts after the form is filled, so only notices caused by the create click
        // are captured.
        record_notices(session);
        click(session, "#create-new-site");
        ASSERT_TRUE(wait_title(session, "Site Baru"));
        Json seen = notices_seen(session);
        std::vector<Json> expected;
        if (c.announced) {
            expected.push_back({{"title", "Sukses"},
                                {"text", "Nama site akan disimpan sebagai: " + c.cleaned},
                                {"html", "<p class=\"text-success-color\">Nama site akan disimpan sebagai: <code>" +
                                             c.cleaned + "</code></p>"}});
        }
        // A plain paragraph without colour.
        expected.push_back({{"title", "Sukses"},
                            {"text", "Sedang membuat Hugo site baru..."},
                            {"html", "<p>Sedang membuat Hugo site baru...</p>"}});
        // The extra recorded entry is the final "Site Baru" notice, which is checked separately
        // below.
        ASSERT_EQ(seen.size(), expected.size() + 1) << seen.dump(1);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seen[i], expected[i]);
        const std::string site = parent + "/" + c.folder;
        EXPECT_TRUE(exists(site + "/content")) << site;
        const Notice done = notice(session);
        EXPECT_NE(done.text.find("Hugo site berhasil dibuat!"), std::string::npos);
        EXPECT_NE(done.text.find("di: " + site), std::string::npos) << done.text;
        EXPECT_NE(done.text.find("Konfigurasi otomatis tersimpan."), std::string::npos);
        // The first code element in the final notice holds the cleaned name.
        EXPECT_EQ(session.eval("return document.querySelector('#notificationModalBody code').textContent;"),
                  c.cleaned);
        EXPECT_EQ(field(session, "hugoRootPath"), site);
        // Escape closes this notice like every other, wherever the closed dialog left the focus.
        ASSERT_TRUE(wait_modal(session, "notificationModal"));
        // Presses Escape with the focus left wherever the new-site dialog's closing placed it.
        key(session, "Escape");
        EXPECT_TRUE(wait_modal_hidden(session, "notificationModal"));
    }
}

// A parent path containing "<b>a&amp;b" and the name "<i>Situs" must both appear as text. The name
// is only lowercased to "<i>situs", the site is made under that literal folder, and neither notice
// creates an i or b element.
TEST(SettingsView, SiteNamesAndPathsWithMarkupShowLiterally) {
    const std::string parent = make_temp_dir("ruvo-page-new-site") + "/<b>a&amp;b";
    g_mkdir_with_parents(parent.c_str(), 0755);
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    fill_new_site(session, parent, "<i>Situs");
    record_notices(session);
    click(session, "#create-new-site");
    ASSERT_TRUE(wait_title(session, "Site Baru"));
    const Json seen = notices_seen(session);
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0]["text"], "Nama site akan disimpan sebagai: <i>situs");
    const std::string site = parent + "/<i>situs";
    EXPECT_TRUE(exists(site + "/content"));
    // The final notice holds two code elements, the cleaned name and the full site path, each read
    // back as plain text.
    EXPECT_EQ(session.eval("return [...document.querySelectorAll('#notificationModalBody code')].map(c => c.textContent);"),
              Json::array({"<i>situs", site}));
    EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody i, #notificationModalBody b').length;"),
              0);
    EXPECT_EQ(field(session, "hugoRootPath"), site);
}

// U+2028 and U+2029 survive in the path field. The backend makes the site and saves the config,
// but the page cannot extract the path from the answer: it shows an error, keeps the empty root
// field and the settings view, and hides the dialog with its fields intact.
TEST(SettingsView, APathWithALineBreakFailsThePatternAlthoughTheSiteIsMade) {
    // The line breaks that a text field keeps (it drops line feeds and carriage returns).
    for (const char* line_break : {"\u2028", "\u2029"}) {
        // Dumping with ASCII escaping shows the break as an escape sequence in the trace.
        SCOPED_TRACE(Json(line_break).dump(-1, ' ', true));
        const std::string parent = make_temp_dir("ruvo-page-new-site") + "/baris" + line_break + "baru";
        g_mkdir_with_parents(parent.c_str(), 0755);
        Session session;
        ASSERT_TRUE(wait_view(session, "settings-view"));
        fill_new_site(session, parent, "blog");
        // The field keeps the break exactly, unlike the line feed in the next test.
        ASSERT_EQ(field(session, "newSitePath"), parent);
        click(session, "#create-new-site");
        ASSERT_TRUE(wait_title(session, "Error"));
        EXPECT_EQ(notice(session).html, "<p class=\"text-danger-color\">Gagal membuat Hugo site:</p>"
                                        "<pre class=\"git-output\">Gagal ekstrak path dari respons backend.</pre>");
        // The site was made and the settings point to it; the page goes on with the old (no) root.
        EXPECT_TRUE(exists(parent + "/blog/content"));
        EXPECT_EQ(Json::parse(read_file_bytes(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json")),
                  (Json{{"hugo_root_path", parent + "/blog"}}));
        // The page's root field stays empty although the saved config already points to the new
        // site.
        EXPECT_EQ(field(session, "hugoRootPath"), "");
        EXPECT_TRUE(view_active(session, "settings-view"));
        EXPECT_TRUE(wait_modal_hidden(session, "newSiteModal"));
        EXPECT_EQ(field(session, "newSiteName"), "blog");
        EXPECT_EQ(field(session, "newSitePath"), parent);
    }
}

TEST(SettingsView, AFolderWithALineFeedMakesNoSiteElsewhere) {
    // The read-only text field drops the line feed of the chosen folder: hugo is
    // then asked to work in a folder that does not exist, and that fails.
    const std::string base = make_temp_dir("ruvo-page-new-site");
    const std::string parent = base + "/baris\nbaru";
    g_mkdir_with_parents(parent.c_str(), 0755);
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    fill_new_site(session, parent, "blog");
    // The line feed is dropped, leaving ".../barisbaru", a folder that does not exist.
    ASSERT_EQ(field(session, "newSitePath"), base + "/barisbaru");
    click(session, "#create-new-site");
    ASSERT_TRUE(wait_title(session, "Error"));
    EXPECT_EQ(session.eval("return document.querySelector('#notificationModalBody p').textContent;"),
              "Gagal membuat Hugo site:");
    EXPECT_EQ(session.eval("return document.querySelector('#notificationModalBody pre.git-output').textContent"
                           ".startsWith('Gagal buat Hugo site: ');"),
              true);
    // Nothing is made in the real folder or in the one the field names, and no config is written.
    EXPECT_FALSE(exists(parent + "/blog"));
    EXPECT_FALSE(exists(base + "/barisbaru"));
    EXPECT_FALSE(exists(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json"));
}

// The target folder "blog" already holds a file, so hugo refuses. The error notice has exactly a
// paragraph and a pre with hugo's message, the existing file is unchanged, no config is written,
// and the closed dialog keeps its fields.
TEST(SettingsView, AFailingHugoIsShownWithItsErrorAndTheDialogKeepsItsFields) {
    const std::string parent = make_temp_dir("ruvo-page-new-site");
    write(parent + "/blog/ada.txt", "sudah ada\n");
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    fill_new_site(session, parent, "blog");
    click(session, "#create-new-site");
    ASSERT_TRUE(wait_title(session, "Error"));
    Json shown = session.eval(
        "const b = document.getElementById('notificationModalBody');"
        " return [b.children.length, b.children[0].outerHTML, b.children[1].tagName, b.children[1].className,"
        " b.children[1].textContent];");
    EXPECT_EQ(shown[0], 2);
    EXPECT_EQ(shown[1], "<p class=\"text-danger-color\">Gagal membuat Hugo site:</p>");
    EXPECT_EQ(shown[2], "PRE");
    EXPECT_EQ(shown[3], "git-output");
    const std::string error = shown[4].get<std::string>();
    // rfind with position 0 checks whether the error starts with the prefix.
    EXPECT_EQ(error.rfind("Gagal buat Hugo site: ", 0), 0u) << error;
    EXPECT_NE(error.find("hugo"), std::string::npos) << error;
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    EXPECT_EQ(read_file_bytes(parent + "/blog/ada.txt"), "sudah ada\n");
    EXPECT_FALSE(exists(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json"));
    EXPECT_TRUE(wait_modal_hidden(session, "newSiteModal"));
    EXPECT_EQ(field(session, "newSiteName"), "blog");
    EXPECT_EQ(field(session, "newSitePath"), parent);
    EXPECT_EQ(field(session, "hugoRootPath"), "");
}

// Whether the config names no theme or a missing one, the select holds only the placeholder and a
// disabled "no themes" entry, and its value is empty; unlike the earlier missing-theme test, the
// current theme is not listed. Applying then warns.
TEST(SettingsView, AnEmptyThemesFolderOffersNoThemeWhateverTheCurrentOne) {
    for (const char* line : {"", "theme = 'ada'"}) {
        SCOPED_TRACE(line);
        const std::string root = make_project("situs", line);
        Session session(false);
        start_on(session, root);
        // Exactly two options means the empty theme list has been applied.
        ASSERT_TRUE(session.wait_for_js("return document.getElementById('themeSelect').options.length === 2;"));
        Json shown = session.eval("const s = document.getElementById('themeSelect');"
                                  " return [s.value, [...s.options].map(o => [o.textContent, o.value, o.disabled])];");
        EXPECT_EQ(shown[0], "");
        EXPECT_EQ(shown[1], Json::array({Json::array({"Pilih Tema...", "", false}),
                                         Json::array({"Tidak ada tema di folder /themes",
                                                      "Tidak ada tema di folder /themes", true})}));
        click(session, "#toggle-settings-btn");
        ASSERT_TRUE(wait_view(session, "settings-view"));
        click(session, "#btn-apply-theme");
        ASSERT_TRUE(wait_notice(session, "Silakan pilih tema terlebih dahulu."));
        EXPECT_EQ(notice(session).title, "Sukses");
        EXPECT_EQ(notice(session).html, "<p class=\"text-success-color\">Silakan pilih tema terlebih dahulu.</p>");
    }
}

// Theme names containing markup, entities and quotes are listed as text, with values equal to
// their text. While the chosen theme is being saved, the button is disabled with a spinner and
// "Menyimpan..."; afterwards its markup returns unchanged, and config.toml and the notice hold the
// literal name.
TEST(SettingsView, TheApplyButtonIsDisabledWhileTheThemeIsSetAndNamesShowLiterally) {
    const std::string root = make_project("situs", "theme = 'alpha'");
    const std::vector<std::string> themes = {"alpha", "<b>eta", "a&amp;b \"q\""};
    for (const std::string& t : themes) g_mkdir_with_parents((root + "/themes/" + t).c_str(), 0755);
    Session session(false);
    start_on(session, root);
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('themeSelect').options.length === 4;"));
    Json shown = session.eval("const s = document.getElementById('themeSelect');"
                              " return [s.value, s.querySelectorAll('b').length,"
                              " [...s.options].slice(1).map(o => [o.textContent, o.value]).sort()];");
    EXPECT_EQ(shown[0], "alpha");
    // No b element was created inside the select.
    EXPECT_EQ(shown[1], 0);
    Json expected = Json::array();
    std::vector<std::string> sorted = themes;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& t : sorted) expected.push_back(Json::array({t, t}));
    EXPECT_EQ(shown[2], expected);

    click(session, "#toggle-settings-btn");
    ASSERT_TRUE(wait_view(session, "settings-view"));
    session.eval("document.getElementById('themeSelect').value = '<b>eta'; return null;");
    // The label's markup is kept so it can be compared once the button is restored.
    const Json before = session.eval("return document.getElementById('btn-apply-theme').innerHTML;");
    // The observer records the button's state once per mutation batch: whether it is disabled, its
    // text, whether a spinner is present, and the notice title at that moment.
    session.eval(
        "window.__button = []; const b = document.getElementById('btn-apply-theme');"
        " const note = () => window.__button.push({disabled: b.disabled, text: b.textContent,"
        "   spinner: b.querySelector('.spinner-border.spinner-border-sm') !== null,"
        "   notice: document.getElementById('notificationModalTitle').textContent});"
        " new MutationObserver(note).observe(b, {attributes: true, childList: true, subtree: true, characterData: true});"
        " return null;");
    click(session, "#btn-apply-theme");
    ASSERT_TRUE(wait_title(session, "Ganti Tema"));
    ASSERT_TRUE(session.wait_for_js("return !document.getElementById('btn-apply-theme').disabled;"));
    const Json states = session.eval("return window.__button;");
    // Exactly two batches are expected: the switch into the saving state and the restore.
    ASSERT_EQ(states.size(), 2u) << states.dump(1);
    EXPECT_EQ(states[0]["disabled"], true);
    EXPECT_EQ(states[0]["spinner"], true);
    EXPECT_EQ(states[0]["text"], " Menyimpan...");
    // The first state was recorded before the answer's notice appeared.
    EXPECT_NE(states[0]["notice"], "Ganti Tema");  // disabled before the answer came
    EXPECT_EQ(states[1]["disabled"], false);
    EXPECT_EQ(session.eval("return document.getElementById('btn-apply-theme').innerHTML;"), before);
    // The theme is written to config.toml as a double-quoted TOML string holding the literal name.
    EXPECT_NE(read_file_bytes(root + "/config.toml").find("theme = \"<b>eta\""), std::string::npos);
    const Notice done = notice(session);
    EXPECT_EQ(done.text, "Berhasil mengubah tema menjadi '<b>eta' di config.toml");
    EXPECT_EQ(session.eval("return document.querySelectorAll('#notificationModalBody b').length;"), 0);
}

}  // namespace
}  // namespace ruvo::browser
