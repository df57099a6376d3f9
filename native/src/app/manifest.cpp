/*
 * Builds the fixed application manifest: identity, one main window, one capability granting
 * core:default and dialog:default, the content security policy, page files and icons. Command
 * lists per module are the single source for permissions. Each module and command pair becomes a
 * key "plugin:module|command". Those keys fill the permission catalogue (one set per core module,
 * an aggregate core:default, then dialog and opener) and the resolved command table, which gives
 * each core and dialog command a local row limited to the main window. A bad constant identifier
 * or version ends the process through std::terminate. app_context_thread wraps the build for a
 * pthread entry.
 */
#include "app/manifest.hpp"

#include <charconv>
#include <exception>
#include <initializer_list>
#include <string>

namespace ruvo {
namespace {

// One module's name with the command names that its default permission set grants.
struct ModuleCommands {
    std::string_view module;
    std::initializer_list<std::string_view> commands;
};

// The default permission sets of the shell's modules, by module in key order.
const std::initializer_list<ModuleCommands>& core_default_modules() {
    // A function-local static, built on first use; its order fixes the order of the per-module
    // sets in the catalogue and of the core command rows.
    static const std::initializer_list<ModuleCommands> modules = {
        {"app", {"bundle_type", "identifier", "name", "shell_version", "version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
          "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
          "set_text", "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
          "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
          "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
          "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
          "primary_monitor", "scale_factor", "theme", "title"}},
    };
    return modules;
}

// Dialog and opener are kept outside the core list so that core:default does not include their
// commands.
const ModuleCommands kDialogDefault{"dialog", {"ask", "confirm", "message", "open", "save"}};
const ModuleCommands kOpenerDefault{"opener", {"open_path", "open_url", "reveal_item_in_dir"}};

// Example: ("menu", "popup") gives "plugin:menu|popup". The catalogue and the resolved command
// table both build their keys here, so the two always match.
std::string command_key(std::string_view module, std::string_view command) {
    std::string key = "plugin:";
    key += module;
    key += '|';
    key += command;
    return key;
}

// Concatenates the keys of the given modules in argument order; repeated commands are not merged.
PermissionSet permission_set(std::string identifier, std::initializer_list<const ModuleCommands*> modules) {
    PermissionSet set{std::move(identifier), {}};
    for (const ModuleCommands* module : modules) {
        for (std::string_view command : module->commands) set.commands.push_back(command_key(module->module, command));
    }
    return set;
}

// Produces twelve sets in this order: the nine "core:<module>:default" sets in key order, then
// core:default, dialog:default and opener:default.
std::vector<PermissionSet> permission_catalogue() {
    std::vector<PermissionSet> catalogue;
    std::vector<const ModuleCommands*> all_core;
    for (const ModuleCommands& module : core_default_modules()) {
        catalogue.push_back(permission_set("core:" + std::string(module.module) + ":default", {&module}));
        all_core.push_back(&module);
    }
    PermissionSet core{"core:default", {}};
    // core:default is every core module's keys joined in the same order as the per-module sets
    // above.
    for (const ModuleCommands* module : all_core) {
        for (std::string_view command : module->commands) core.commands.push_back(command_key(module->module, command));
    }
    catalogue.push_back(std::move(core));
    catalogue.push_back(permission_set("dialog:default", {&kDialogDefault}));
    catalogue.push_back(permission_set("opener:default", {&kOpenerDefault}));
    return catalogue;
}

// A part must be non-empty and hold only a to z, 0 to 9 or '-'. So "core" passes, while "Core" and
// "core_x" fail.
bool identifier_part_ok(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// The label "main" must match the capability's window list and main_window_pattern, or the window
// loses the commands granted to it.
WindowConfig main_window_record() {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "ruvo";
    window.width = 1366;
    window.height = 768;
    // The page's own background (its --bg-color), shown before the page has painted.
    window.background_color = "#1a1b26";
    return window;
}

}  // namespace

WindowPattern main_window_pattern() { return WindowPattern("main"); }

// Walks three dot-separated decimal parts and needs the whole text to be consumed. "0.1.1" gives
// {0,1,1}. "1.2", "+1.2.3" and "1.2.3-rc" give empty.
std::optional<Version> split_version(std::string_view text) {
    std::uint64_t parts[3];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        if (at == end || *at < '0' || *at > '9') return std::nullopt;
        // A '0' followed by another digit is a leading zero and is refused, as in "01.2.3"; a lone
        // "0" passes.
        if (*at == '0' && at + 1 != end && at[1] >= '0' && at[1] <= '9') return std::nullopt;
        // from_chars reports result_out_of_range for a part above the uint64 maximum, and that
        // also empties the result.
        auto [next, ec] = std::from_chars(at, end, parts[i]);
        if (ec != std::errc()) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return Version{parts[0], parts[1], parts[2]};
}

// Accepts one, two or three colon-separated parts, for example "a", "a:b" or "core:app:default".
// With four parts, as in "a:b:c:d", the last part is "c:d", which holds a colon and fails.
bool is_valid_permission_identifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 116) return false;
    size_t colon = identifier.find(':');
    if (colon == std::string_view::npos) return identifier_part_ok(identifier);
    std::string_view prefix = identifier.substr(0, colon);
    std::string_view rest = identifier.substr(colon + 1);
    size_t second = rest.find(':');
    if (second != std::string_view::npos) {
        return identifier_part_ok(prefix) && identifier_part_ok(rest.substr(0, second)) &&
               identifier_part_ok(rest.substr(second + 1));
    }
    return identifier_part_ok(prefix) && identifier_part_ok(rest);
}

AppManifest build_app_context() {
    AppManifest manifest;
    manifest.identity = Identity{"ruvo", "0.1.1", "com.tovarel.ruvo", "Ruvo - Front End Hugo", "tovarel", "ruvo"};
    manifest.windows.push_back(main_window_record());

    Capability capability;
    capability.identifier = "main-capability";
    capability.description = "Main capabilities";
    capability.windows = {"main"};
    capability.local = true;
    for (const char* permission : {"core:default", "dialog:default"}) {
        // The constants always pass; the check keeps a mistyped identifier from
        // silently granting nothing.
        if (!is_valid_permission_identifier(permission)) std::terminate();
        capability.permissions.emplace_back(permission);
    }
    manifest.capabilities.push_back(std::move(capability));
    // Sent with every page file. The page shares its window with the command
    // bridge, so only its own script files run there: no inline script, no event
    // handler attribute, no javascript: address, no plug-in, no foreign <base>.
    // Styles, fonts and images are left alone (outside fonts, the editor's icons).
    manifest.content_security_policy = "script-src 'self'; object-src 'none'; base-uri 'none'";

    manifest.page_folder = "../src";
    manifest.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                             "icons/icon.ico"};
    manifest.page_table = std::span<const PageFile>(kPageFiles, kPageFileCount);

    // The identity's version text is parsed here; "0.1.1" gives {0,1,1}. A text that does not
    // parse stops the process before the manifest is returned.
    auto version = split_version(manifest.identity.version);
    if (!version) std::terminate();
    manifest.version = *version;

    manifest.permission_catalogue = permission_catalogue();

    // Each command gets one local-context entry limited to the main window. Entries are appended
    // under the key, so a command listed twice would get two entries.
    auto add_rows = [&](const ModuleCommands& module) {
        for (std::string_view command : module.commands) {
            ResolvedCommand entry;
            entry.context = ExecutionContext::Local;
            entry.windows.push_back(main_window_pattern());
            manifest.resolved_command_table[command_key(module.module, command)].push_back(std::move(entry));
        }
    };
    for (const ModuleCommands& module : core_default_modules()) add_rows(module);
    // Opener commands appear in the catalogue but receive no resolved rows here.
    add_rows(kDialogDefault);

    manifest.window_icon_rgba = kWindowIconRgba;
    manifest.window_icon_width = 32;
    manifest.window_icon_height = 32;
    manifest.expose_global_api = true;
    manifest.global_api_scripts = {"core", "dialog", "opener"};
    return manifest;
}

// The pthread entry. The argument is null or points to a std::string that receives the exception
// text. On success the caller owns the returned heap manifest and must delete it.
void* app_context_thread(void* error_text_out) {
    try {
        return new AppManifest(build_app_context());
    } catch (const std::exception& error) {
        if (error_text_out) *static_cast<std::string*>(error_text_out) = error.what();
    } catch (...) {
        if (error_text_out) *static_cast<std::string*>(error_text_out) = "unknown failure";
    }
    return nullptr;
}

}  // namespace ruvo
