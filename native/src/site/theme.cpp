/*
 * Reads and rewrites the theme setting in a site's configuration file. Both public functions use
 * the first existing file named in kSiteConfigNames under the given root, read it within
 * kConfigSizeLimit and split it into lines. get_theme returns the value of the first theme line
 * that holds exactly one "=". set_theme puts one escaped line in place of every theme line, or
 * appends it when there is none. It then rejoins the lines with bare line feeds, so carriage
 * returns and a final line feed are not kept.
 */
#include "site/theme.hpp"

#include <optional>
#include <vector>

#include "support/file_read.hpp"
#include "support/file_write.hpp"
#include "support/paths.hpp"
#include "support/site_layout.hpp"
#include "support/text_rules.hpp"

namespace ruvo {
namespace {

struct SiteConfig {
    std::string path;
    std::string_view name;
};

// Names are tried in their listed order, and the first one that exists wins even when a later one
// exists too.
std::optional<SiteConfig> site_config_path(std::string_view root) {
    for (std::string_view name : kSiteConfigNames) {
        std::string path = join_path(root, {name});
        if (path_exists(path)) return SiteConfig{std::move(path), name};
    }
    return std::nullopt;
}

// Split after every line feed, dropping it and a carriage return just before it;
// a final line feed does not make an empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, feed - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = feed + 1;
    }
    return lines;
}

// The "#" check runs after trimming, so an indented commented-out theme line is also skipped;
// "themes = x" matches neither prefix.
bool is_theme_line(std::string_view line) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with("#")) return false;
    return trimmed.starts_with("theme =") || trimmed.starts_with("theme=");
}

// The value of a theme line that holds exactly one "=".
std::optional<std::string_view> theme_value(std::string_view line) {
    const std::string_view trimmed = trim_white_space(line);
    const size_t equals = trimmed.find('=');
    // A value such as theme = "a=b" is refused here, and get_theme then goes on to the next theme
    // line.
    if (equals == std::string_view::npos || trimmed.find('=', equals + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = trim_white_space(trimmed.substr(equals + 1));
    const auto is_quote = [](char c) { return c == '"' || c == '\''; };
    while (!value.empty() && is_quote(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_quote(value.back())) value.remove_suffix(1);
    return value;
}

// The theme line as a TOML basic string, so that any name keeps the line a single
// valid line.
std::string written_theme_line(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "theme = \"";
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': line += "\\\\"; break;
            case '"': line += "\\\""; break;
            case '\b': line += "\\b"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\f': line += "\\f"; break;
            case '\r': line += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    line += "\\u00";
                    line += kHex[byte >> 4];
                    line += kHex[byte & 0x0F];
                } else {
                    line += c;
                }
        }
    }
    line += '"';
    return line;
}

}  // namespace

Result<std::string> get_theme(std::string_view path) {
    const std::optional<SiteConfig> config = site_config_path(path);
    if (!config) return fail("File konfigurasi tidak ditemukan.");
    Result<std::string> text = read_text_file(config->path, kConfigSizeLimit);
    if (!text) return fail("Gagal membaca file: " + text.error());
    for (std::string_view line : split_lines(*text)) {
        if (!is_theme_line(line)) continue;
        if (std::optional<std::string_view> value = theme_value(line)) return std::string(*value);
    }
    // An empty string means the file was read but held no usable theme line.
    return std::string();
}

Result<std::string> set_theme(std::string_view path, std::string_view nama_theme) {
    const std::optional<SiteConfig> config = site_config_path(path);
    if (!config) {
        // Only the first two configuration names are put in this message.
        return fail("File konfigurasi (" + std::string(kSiteConfigNames[0]) + " atau " +
                    std::string(kSiteConfigNames[1]) + ") tidak ditemukan.");
    }
    Result<std::string> text = read_text_file(config->path, kConfigSizeLimit);
    if (!text) return fail("Gagal membaca file: " + text.error());

    const std::string theme_line = written_theme_line(nama_theme);
    std::string updated;
    // The reserve covers the original text plus one appended theme line and its line feed.
    updated.reserve(text->size() + theme_line.size() + 1);
    bool replaced = false;
    bool first = true;
    const auto add = [&](std::string_view line) {
        if (!first) updated += '\n';
        updated += line;
        first = false;
    };
    for (std::string_view line : split_lines(*text)) {
        // Every theme line is replaced, including one that get_theme would skip for holding a
        // second "=".
        if (is_theme_line(line)) {
            add(theme_line);
            replaced = true;
        } else {
            add(line);
        }
    }
    if (!replaced) add(theme_line);

    // Written beside and renamed over, so a failed write never leaves a cut-off
    // site configuration behind.
    Status written = replace_file(config->path, updated);
    if (!written) return fail("Gagal menulis file: " + written.error());

    // The message shows the name as given, not the escaped form that was written.
    std::string answer = "Berhasil mengubah tema menjadi '";
    answer += nama_theme;
    answer += "' di ";
    answer += config->name;
    return answer;
}

}  // namespace ruvo
