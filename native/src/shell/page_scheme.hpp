#pragma once
// The private scheme that serves the page table to the web view: the plain rules
// (keys, entries, types) and the responses built from them.
#include <span>
#include <string>
#include <string_view>

#include "shell/page_table.hpp"
#include "support/result.hpp"

// Declared, not included: the bridge's plain rules use this header's constants
// and build without WebKit.
struct _WebKitWebContext;

namespace ruvo {
struct AppManifest;
}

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

// Registers the scheme on the context, secure and open to the page's own
// fetches, answering each request from the manifest's page table with the
// manifest's content policy. The manifest outlives the context.
void register_page_scheme(_WebKitWebContext* context, const AppManifest& manifest);

}  // namespace ruvo::shell
