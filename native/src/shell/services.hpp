#pragma once
// The three services that start-up registers: default suppression, dialogs and the
// link opener. Each brings a page script; the shell runs them in every page in the
// order of registration.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::shell {

struct Service {
    std::string name;
    std::optional<std::string> page_script;
    // The script runs only in the program's own page, not in outside pages
    // (the preview's site keeps the web view's own behaviour).
    bool own_page_only = false;
};

enum class Modifier { Alt, Ctrl, Meta, Shift };

struct BlockedEntry {
    // A key combination, or a pointer event when `pointer_event` is set.
    std::string key;
    std::vector<Modifier> modifiers;
    std::optional<std::string> pointer_event;
};

struct SuppressionSettings {
    std::uint32_t groups = 0;  // bit per group, bits 0 to 9
    std::optional<std::string> origin;
};

inline constexpr std::uint32_t kAllSuppressionGroups = 0x3FF;

// The entries of every group that is on, groups in bit order, entries in table order.
std::vector<BlockedEntry> blocked_list(std::uint32_t groups);
// The suppression page script: the ORIGIN declaration and one call per entry put
// into the service's fixed script text.
std::string suppression_script(const SuppressionSettings& settings);

Service default_suppression_service(const SuppressionSettings& settings);
Service dialog_service();
Service link_opener_service();

}  // namespace ruvo::shell
