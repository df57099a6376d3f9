/*
 * Turns the one remembered setting, an optional Hugo root path, into JSON and back, and keeps it
 * in a file under the user's configuration folder. append_json gives the compact bridge form and
 * settings_file_text gives the indented file form. read_app_config takes a value that is already
 * parsed, while load_config hands raw file text to parse_settings_file. Both save_config and
 * load_config go through config_file_path first, which makes the folder when it is missing.
 */
#include "site/settings.hpp"

#include <errno.h>
#include <sys/stat.h>

#include "support/json_describe.hpp"
#include "support/file_read.hpp"
#include "support/file_write.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"

namespace ruvo {
namespace {

// The folder made under the configuration base to hold the settings file.
constexpr std::string_view kAppFolder = "com.tovarel.ruvo";
constexpr std::string_view kFileName = "ruvo-config.json";

// Shared by both written forms: the path as a JSON string, or null when no path is set.
void append_value(JsonOut& out, const AppConfig& config) {
    if (config.hugo_root_path) {
        append_json_string(out, *config.hugo_root_path);
    } else {
        out += "null";
    }
}

}  // namespace

void append_json(JsonOut& out, const AppConfig& config) {
    out += "{\"hugo_root_path\":";
    append_value(out, config);
    out += '}';
}

// For callers that hold a plain string; an unset path appends {"hugo_root_path":null}.
void append_json(std::string& out, const AppConfig& config) {
    JsonOut kept(out);
    append_json(kept, config);
}

// An unset path gives the braces on their own lines with the member indented by two spaces and the
// value null.
std::string settings_file_text(const AppConfig& config) {
    std::string text = "{\n  \"hugo_root_path\": ";
    JsonOut kept(text);
    append_value(kept, config);
    text += "\n}";
    return text;
}

// The object form ignores every other key and treats a missing key as unset. The array form needs
// exactly one element, and the first element is checked before the length, so [5, 6] fails on the
// type of 5 and not on the count.
Result<AppConfig> read_app_config(const Json& value) {
    const auto read_root = [](const Json& root) -> Result<AppConfig> {
        if (root.is_null()) return AppConfig{};
        if (!root.is_string()) return fail(invalid_type(root, "a string"));
        return AppConfig{root.get<std::string>()};
    };
    if (value.is_object()) {
        const auto found = value.find("hugo_root_path");
        if (found == value.end()) return AppConfig{};
        return read_root(*found);
    }
    if (value.is_array()) {
        if (value.empty()) return fail(invalid_length(0, kAppConfigElements));
        auto config = read_root(value[0]);
        if (!config) return config;
        if (value.size() > 1) return fail(invalid_length(value.size(), kFewerElements));
        return config;
    }
    return fail(invalid_type(value, "struct AppConfig"));
}

Result<std::string> config_file_path() {
    const auto base = user_base_folder("XDG_CONFIG_HOME", ".config");
    if (!base) return fail("Gagal mendapatkan direktori konfigurasi: unknown path");
    const std::string folder = join_path(*base, {kAppFolder});
    // Anything already there, even a plain file, is left alone.
    if (!path_exists(folder)) {
        // make_folders answers 0 on success and an error number otherwise.
        if (int error_number = make_folders(folder, 0777); error_number != 0) {
            return fail("Gagal membuat direktori konfigurasi: " + os_error_text(error_number));
        }
    }
    return join_path(folder, {kFileName});
}

Status save_config(const AppConfig& config) {
    auto path = config_file_path();
    if (!path) return std::move(path).take_error();
    // Through the safe replace: a failed write never leaves a cut-off settings file.
    if (Status written = replace_file(*path, settings_file_text(config)); !written) {
        return fail("Gagal menyimpan file konfigurasi: " + written.error());
    }
    return success();
}

Result<AppConfig> load_config() {
    auto path = config_file_path();
    if (!path) return std::move(path).take_error();
    // A file that does not exist yet is not a failure: the answer is the default, with no path.
    if (!path_exists(*path)) return AppConfig{};
    auto text = read_text_file(*path, kConfigSizeLimit);
    if (!text) return fail("Gagal membaca file konfigurasi: " + text.error());
    auto config = parse_settings_file(*text);
    if (!config) return fail("Gagal parse file konfigurasi: " + config.error());
    return config;
}

Status simpan_konfigurasi(AppConfig config) { return save_config(config); }

Result<AppConfig> muat_konfigurasi() { return load_config(); }

}  // namespace ruvo
