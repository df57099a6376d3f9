#pragma once
// The rules of the private scheme that serves the page table to the web view,
// over plain values: its name and host, the request key, the entry that answers
// it, decompression and the content type. No GTK, no WebKit.
#include <span>
#include <string>
#include <string_view>

#include "shell/page_table.hpp"
#include "support/result.hpp"

namespace ruvo::shell {

inline constexpr std::string_view kPageScheme = "ruvo";
inline constexpr std::string_view kPageHost = "localhost";

struct ServedFile {
    std::string key;  // the table entry that answered
    std::string bytes;
    std::string content_type;
};

// The request path (after scheme and host) with the query and fragment cut off,
// one final "/" removed and percent-decoded, as a table key with a leading "/".
std::string request_key(std::string_view request_path);
// The path part of a full page-scheme URI ("ruvo://host/path?query").
std::string request_path_of_uri(std::string_view uri);
// The key's entry, else key.html, key/index.html, then /index.html.
const PageFile* find_served_entry(std::span<const PageFile> table, const std::string& key);
Result<std::string> decompress(const PageFile& file);
std::string content_type_for(std::string_view requested_path, std::string_view bytes);
// Decompresses and types the file that answers the request path.
Result<ServedFile> serve_page(std::span<const PageFile> table, std::string_view request_path);

}  // namespace ruvo::shell
