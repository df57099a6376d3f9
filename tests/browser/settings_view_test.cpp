// The settings view: the project root from the real folder-picker hook, a new
// site made by the real `hugo`, and the theme manager.
#include <gtest/gtest.h>

#include <vector>

#include "page_fixture.hpp"

namespace ruvo::browser {
namespace {

using namespace page;

TEST(SettingsView, ChoosingTheRootSavesItAndLoadsTheProject) {
    const std::string root = make_project();
    add_article(root, "posts", "a.md", article("A"));
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    std::vector<std::string> titles;
    session.answer_dialogs({.open = [&](const shell::PickerOptions& o) {
        titles.push_back(o.title.value_or(""));
        EXPECT_TRUE(o.directory);
        return Json(root);
    }});
    click(session, "#btn-browse-hugo");
    ASSERT_TRUE(wait_notice(session, "Pengaturan disimpan!"));
    ASSERT_TRUE(wait_view(session, "placeholder-view"));
    EXPECT_EQ(titles, std::vector<std::string>{"Pilih Folder Hugo"});
    EXPECT_EQ(field(session, "hugoRootPath"), root);
    EXPECT_EQ(options(session, "section-select"), Json::array({"Pilih Section...", "posts"}));
    EXPECT_EQ(Json::parse(read_file_bytes(session.config_dir() + "/com.tovarel.ruvo/ruvo-config.json")),
              (Json{{"hugo_root_path", root}}));
    EXPECT_EQ(file_list(session), Json::array({"Tidak ada file konten."}));
}

TEST(SettingsView, AMissingCurrentThemeIsMarkedAndApplyingWritesTheConfig) {
    const std::string root = make_project("situs", "theme = 'hilang'");
    for (const char* t : {"alpha", "<b>eta"}) g_mkdir_with_parents((root + "/themes/" + t).c_str(), 0755);
    Session session(false);
    start_on(session, root);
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

    session.eval("document.getElementById('themeSelect').value = 'alpha'; return null;");
    click(session, "#toggle-settings-btn");
    ASSERT_TRUE(wait_view(session, "settings-view"));
    click(session, "#btn-apply-theme");
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === 'Ganti Tema';"));
    EXPECT_NE(read_file_bytes(root + "/config.toml").find("alpha"), std::string::npos);
    EXPECT_EQ(session.eval("return document.getElementById('btn-apply-theme').disabled;"), false);
    EXPECT_EQ(session.eval("return document.getElementById('btn-apply-theme').textContent.trim();"), "Terapkan Tema");
}

TEST(SettingsView, ApplyingWithoutAThemeWarnsAndAMissingConfigFailsTheList) {
    const std::string root = make_project();
    sh("rm " + quote(root + "/config.toml"));
    Session session(false);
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

TEST(SettingsView, ANewSiteIsMadeByHugoAndBecomesTheRoot) {
    const std::string parent = make_temp_dir("ruvo-page-new-site");
    Session session;
    ASSERT_TRUE(wait_view(session, "settings-view"));
    session.answer_dialogs({.open = [&](const shell::PickerOptions&) { return Json(parent); }});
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
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('newSitePath').value !== '';"));
    click(session, "#create-new-site");
    ASSERT_TRUE(session.wait_for_js(
        "return document.getElementById('notificationModalBody').textContent === 'Nama site akan disimpan sebagai: blog-saya';"));
    ASSERT_TRUE(session.wait_for_js("return document.getElementById('notificationModalTitle').textContent === 'Site Baru';",
                                    60s));
    const std::string site = parent + "/blog-saya";
    EXPECT_TRUE(exists(site + "/content"));
    EXPECT_EQ(field(session, "hugoRootPath"), site);
    EXPECT_NE(notice(session).text.find("di: " + site), std::string::npos);
    EXPECT_EQ(field(session, "newSiteName"), "");
    EXPECT_TRUE(view_active(session, "placeholder-view"));
}

}  // namespace
}  // namespace ruvo::browser
