#pragma once
// What the shell is started with: the program's identity, its windows, the
// capability with its resolved command table, the page table and the icons.
// The program builds one at start-up; the shell only reads it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_table.hpp"

namespace ruvo {

struct Identity {
    std::string product_name;
    std::string version;
    std::string bundle_identifier;
    std::string description;
    std::string authors;
    std::string package_name;
};

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
};

enum class TitleBarStyle { Visible };

// The shell's window keys. Unset keys keep the shell's defaults.
struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    bool create = true;
    bool center = false;
    std::optional<double> x, y;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool prevent_overflow = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true, shadow = true;
    bool visible = true, focus = true, focusable = true;
    bool fullscreen = false, maximized = false, transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool content_protected = false, skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool javascript_disabled = false, incognito = false;
    bool allow_link_preview = true;
    bool browser_extensions_enabled = false, use_https_scheme = false;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<std::string> theme, user_agent, proxy_url, background_color, window_classname, parent;
    std::optional<bool> devtools, background_throttling;
    bool hidden_title = false, accept_first_mouse = false, disable_input_accessory_view = false;
    std::optional<std::string> tabbing_identifier;
    std::vector<std::string> additional_browser_args;
};

// A compiled glob over window labels: "*" any run, "?" one character, the rest literal.
class WindowPattern {
public:
    explicit WindowPattern(std::string glob);
    bool matches(std::string_view label) const;
    const std::string& text() const { return glob_; }

private:
    std::string glob_;
};

enum class ExecutionContext { Local, Remote };

// Where a capability lets a command run. It carries no scope: the capability
// grants none.
struct ResolvedCommand {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<WindowPattern> windows;
    std::vector<WindowPattern> webviews;
};

struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;
    std::vector<std::string> platforms;  // empty: all
};

// One permission set of the shell: the commands its identifier allows.
struct PermissionSet {
    std::string identifier;
    std::vector<std::string> commands;  // full command keys
};

struct AppManifest {
    Identity identity;
    Version version;
    std::vector<WindowConfig> windows;
    std::optional<std::string> content_security_policy;  // sent with every page file
    std::vector<Capability> capabilities;
    std::string page_folder;
    std::vector<std::string> bundle_icons;
    std::span<const PageFile> page_table;
    std::vector<PermissionSet> permission_catalogue;
    std::map<std::string, std::vector<ResolvedCommand>> resolved_command_table;
    const unsigned char* window_icon_rgba = nullptr;
    int window_icon_width = 0;
    int window_icon_height = 0;
    bool expose_global_api = true;
    // The names of the global-API page scripts, in the order they run.
    std::vector<std::string> global_api_scripts;

    const WindowConfig* main_window() const { return windows.empty() ? nullptr : &windows.front(); }
    // True when the built-in command `key` may run for a page in window `label`.
    bool allows(std::string_view key, std::string_view label, bool local_page) const;
    const PageFile* find_page_file(std::string_view key) const;
};

}  // namespace ruvo
