// The shell's pieces that need no display: manifest, key, the suppression
// script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/manifest.hpp"
#include "shell/key.hpp"
#include "shell/page_rules.hpp"
#include "shell/page_table.hpp"
#include "shell/services.hpp"

namespace ruvo {
namespace {

// Checks the built manifest field by field, then checks that its page table matches the page
// folder on disk exactly, byte for byte.
TEST(Manifest, IdentityWindowAndCapability) {
    AppManifest manifest = build_app_context();
    EXPECT_EQ(manifest.identity.product_name, "ruvo");
    EXPECT_EQ(manifest.identity.version, "0.1.1");
    EXPECT_EQ(manifest.identity.bundle_identifier, "com.tovarel.ruvo");
    EXPECT_EQ(manifest.identity.description, "Ruvo - Front End Hugo");
    EXPECT_EQ(manifest.version.major, 0u);
    EXPECT_EQ(manifest.version.minor, 1u);
    EXPECT_EQ(manifest.version.patch, 1u);
    ASSERT_EQ(manifest.windows.size(), 1u);
    const WindowConfig& main = manifest.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "ruvo");
    EXPECT_EQ(main.width, 1366.0);
    EXPECT_EQ(main.height, 768.0);
    EXPECT_FALSE(main.center);
    EXPECT_TRUE(main.create && main.resizable && main.decorations && main.visible);
    EXPECT_FALSE(main.incognito || main.zoom_hotkeys_enabled || main.javascript_disabled);
    EXPECT_EQ(manifest.content_security_policy, "script-src 'self'; object-src 'none'; base-uri 'none'");
    ASSERT_EQ(manifest.capabilities.size(), 1u);
    EXPECT_EQ(manifest.capabilities[0].identifier, "main-capability");
    EXPECT_EQ(manifest.capabilities[0].permissions, (std::vector<std::string>{"core:default", "dialog:default"}));
    EXPECT_EQ(manifest.page_folder, "../src");
    EXPECT_TRUE(manifest.expose_global_api);
    // Every file of the page the program carries is served as it was assembled,
    // under its own key, and the page's folder holds nothing it does not carry.
    std::set<std::string> carried;
    for (const PageFile& file : manifest.page_table) {
        // Tags any failure in this iteration with the file's key, so a mismatch names its file.
        SCOPED_TRACE(std::string(file.key));
        const auto served = shell::serve_page(manifest.page_table, file.key);
        ASSERT_TRUE(served.ok()) << served.error();
        EXPECT_EQ(served->key, file.key);
        // Keys begin with a slash, so joining one to the folder gives the file's path; binary mode
        // keeps the bytes unchanged for the comparison.
        std::ifstream in(std::string(RUVO_PAGE_DIR) + std::string(file.key), std::ios::binary);
        // Reading through istreambuf_iterator takes the whole file into one string, which must
        // equal the served bytes.
        EXPECT_EQ(served->bytes, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        carried.insert(std::string(file.key));
    }
    std::set<std::string> assembled;
    // Walks the folder on disk to collect every regular file it holds, apart from the table.
    const std::filesystem::path folder(RUVO_PAGE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // A relative path gets a leading slash to take the key's form, so folder/css/styles.css
        // becomes "/css/styles.css".
        if (entry.is_regular_file()) assembled.insert("/" + entry.path().lexically_relative(folder).string());
    }
    // Set equality fails both on a table entry with no file and on a file the table leaves out.
    EXPECT_EQ(carried, assembled);
}

TEST(Manifest, ResolvedCommandTable) {
    AppManifest manifest = build_app_context();
    for (const auto& [key, entries] : manifest.resolved_command_table) {
        // rfind at position 0 can only match at the start, so this asserts that each key begins
        // with "plugin:".
        ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
        ASSERT_EQ(entries.size(), 1u) << key;
        EXPECT_EQ(entries[0].context, ExecutionContext::Local);
        ASSERT_EQ(entries[0].windows.size(), 1u);
        EXPECT_EQ(entries[0].windows[0].text(), "main");
        EXPECT_TRUE(entries[0].webviews.empty());
    }
    // The table is what the two permission sets of the capability give.
    std::set<std::string> granted;
    // Collects the commands of the two sets the capability names; sets with other identifiers are
    // skipped.
    for (const PermissionSet& set : manifest.permission_catalogue) {
        if (set.identifier == "core:default" || set.identifier == "dialog:default") {
            granted.insert(set.commands.begin(), set.commands.end());
        }
    }
    std::set<std::string> keys;
    for (const auto& [key, entries] : manifest.resolved_command_table) keys.insert(key);
    // Equal sets mean the table holds exactly the granted commands, none missing and none extra.
    EXPECT_EQ(granted, keys);

    struct Case {
        const char* key;
        const char* label;
        bool local;
        bool allowed;
    };
    // A call passes only when the command is granted, the label matches "main" and the call is
    // local. The "mainx" case shows the match is exact, not a prefix. set_title and open_url are
    // refused even from main and locally.
    for (const Case& c : {Case{"plugin:dialog|open", "main", true, true}, Case{"plugin:window|title", "main", true, true},
                          Case{"plugin:dialog|message", "main", true, true},
                          Case{"plugin:window|set_title", "main", true, false},
                          Case{"plugin:opener|open_url", "main", true, false},
                          Case{"plugin:dialog|open", "hugo-live", true, false},
                          Case{"plugin:dialog|open", "main", false, false},
                          Case{"plugin:dialog|open", "mainx", true, false}}) {
        EXPECT_EQ(manifest.allows(c.key, c.label, c.local), c.allowed) << c.key << " " << c.label;
    }
}

TEST(Manifest, VersionAndIdentifierRules) {
    EXPECT_TRUE(split_version("0.1.1").has_value());
    // Each string breaks a different rule: empty, too few or too many parts, a non-digit, a
    // leading zero, a suffix, or an empty part.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1.2.x", "01.2.3", "1.2.3-beta", "1..3"}) {
        EXPECT_FALSE(split_version(bad).has_value()) << bad;
    }
    EXPECT_TRUE(is_valid_permission_identifier("core:default"));
    EXPECT_TRUE(is_valid_permission_identifier("dialog:default"));
    // Identifiers are case-sensitive and need text after the colon.
    EXPECT_FALSE(is_valid_permission_identifier("Core:default"));
    EXPECT_FALSE(is_valid_permission_identifier("core:"));
    EXPECT_FALSE(is_valid_permission_identifier(""));
    WindowPattern pattern = main_window_pattern();
    EXPECT_TRUE(pattern.matches("main"));
    EXPECT_FALSE(pattern.matches("hugo-live"));
    EXPECT_FALSE(pattern.matches("Main"));
    // A trailing asterisk matches any label with that prefix, unlike the exact main pattern.
    EXPECT_TRUE(WindowPattern("hugo-*").matches("hugo-live"));
}

TEST(BridgeKey, Z85AndLength) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    // Z85 turns each four bytes into five characters, so these eight bytes give the ten-character
    // expected text.
    EXPECT_EQ(shell::z85_encode(hello), "HelloWorld");
    auto first = shell::draw_bridge_key();
    auto second = shell::draw_bridge_key();
    ASSERT_TRUE(first.ok() && second.ok());
    // Each draw yields a 20-character key, and two draws in a row must differ.
    EXPECT_EQ(first->size(), 20u);
    EXPECT_NE(*first, *second);
}

TEST(Suppression, BlockedListAndScript) {
    auto list = shell::blocked_list(shell::kAllSuppressionGroups);
    // With every group selected, the list holds 18 entries, running from the F3 key to the
    // contextmenu pointer event last.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list.front().key, "F3");
    EXPECT_EQ(list.back().pointer_event.value_or(""), "contextmenu");
    // Selecting only the group at bit 4 gives one entry; an empty mask selects nothing.
    EXPECT_EQ(shell::blocked_list(1u << 4).size(), 1u);
    EXPECT_TRUE(shell::blocked_list(0).empty());

    std::string script = shell::suppression_script({shell::kAllSuppressionGroups, std::nullopt});
    // With no origin given, the script opens by declaring ORIGIN as null.
    EXPECT_EQ(script.rfind("const ORIGIN = null;", 0), 0u);
    const std::string calls =
        "onKey('F3', {});onKey('f', {ctrlKey: true});onKey('g', {ctrlKey: true});"
        "onKey('g', {ctrlKey: true, shiftKey: true});onKey('F7', {});onKey('i', {ctrlKey: true, shiftKey: true});"
        "onKey('j', {ctrlKey: true});onKey('Tab', {shiftKey: true});onKey('F5', {});onKey('F5', {ctrlKey: true});"
        "onKey('F5', {shiftKey: true});onKey('r', {ctrlKey: true});onKey('r', {ctrlKey: true, shiftKey: true});"
        "onKey('u', {ctrlKey: true});onKey('o', {ctrlKey: true});onKey('p', {ctrlKey: true});"
        "onKey('p', {ctrlKey: true, shiftKey: true});onPointer('contextmenu');";
    // The handler calls must appear in exactly this order and form, one per blocked entry, with
    // the key entries first and the pointer event last.
    EXPECT_NE(script.find(calls), std::string::npos) << script;
    EXPECT_EQ(script.find("/*@"), std::string::npos);

    // When an origin is given, the script declares it as a quoted string in place of null.
    std::string filtered = shell::suppression_script({1, std::string("ruvo://localhost")});
    EXPECT_EQ(filtered.rfind("const ORIGIN = 'ruvo://localhost';", 0), 0u);
}

}  // namespace
}  // namespace ruvo
