/*
 * Registers the private page scheme on a WebKit context and answers each request from the
 * manifest's page table. The manifest pointer is passed as callback data. Each request URI is
 * turned into a request path and served by serve_page. It finishes either with a not-found error
 * or with a 200 response carrying the bytes, the content type and the manifest's optional content
 * security policy.
 */
#include "shell/page_scheme.hpp"

#include <libsoup/soup.h>

#include "shell/app_manifest.hpp"
#include "shell/owners.hpp"

namespace ruvo::shell {
namespace {

// Answers one request of the page scheme from the manifest's page table.
void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& manifest = *static_cast<const AppManifest*>(data);
    std::string path = request_path_of_uri(webkit_uri_scheme_request_get_uri(request));
    auto served = serve_page(manifest.page_table, path);
    // Every failure, whether a missing entry or a failed decompression, finishes as a not-found
    // error carrying serve_page's message.
    if (!served) {
        ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The body moves into a heap string that the GBytes frees through its free function once its
    // last reference goes. This keeps the bytes valid while the stream reads them. The owners drop
    // this function's own references when it returns.
    auto* body = new std::string(std::move(served->bytes));
    BytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                              [](gpointer owned) { delete static_cast<std::string*>(owned); }, body));
    ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    ObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    // The type goes into the headers as well, so the page's fetch sees it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
    if (const auto& policy = manifest.content_security_policy) {
        soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AppManifest& manifest) {
    const std::string scheme(kPageScheme);
    // The callback only reads the manifest; the cast fits the gpointer parameter. No destroy
    // function is given because the context does not own the manifest.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page_request,
                                           const_cast<AppManifest*>(&manifest), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ruvo::shell
