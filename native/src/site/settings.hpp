#pragma once
// The settings file: the one thing remembered between runs.
#include <optional>
#include <string>

#include "support/json_text.hpp"
#include "support/result.hpp"

namespace ruvo {

struct AppConfig {
    std::optional<std::string> hugo_root_path;
    bool operator==(const AppConfig&) const = default;
};

// The compact bridge form.
void append_json(JsonOut& out, const AppConfig& config);
void append_json(std::string& out, const AppConfig& config);
std::string settings_file_text(const AppConfig& config);       // indented file form

// What the record's array form must hold, as its length failures name it.
inline constexpr std::string_view kAppConfigElements = "struct AppConfig with 1 element";

Result<AppConfig> read_app_config(const Json& value);  // the `config` argument
Result<AppConfig> parse_settings_file(std::string_view text);

Result<std::string> config_file_path();
Status save_config(const AppConfig& config);
Result<AppConfig> load_config();

Status simpan_konfigurasi(AppConfig config);
Result<AppConfig> muat_konfigurasi();

}  // namespace ruvo
