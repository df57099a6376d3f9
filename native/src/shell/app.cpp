#include "shell/app.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <libsoup/soup.h>

#include "support/os_error.hpp"
#include "shell/bridge.hpp"
#include "shell/builtins.hpp"
#include "shell/key.hpp"
#include "shell/page_scheme.hpp"
#include "shell/scripts.hpp"

namespace ruvo::shell {
namespace {

void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<Application*>(data);
    std::string path = request_path_of_uri(webkit_uri_scheme_request_get_uri(request));
    auto served = serve_page(app->manifest().page_table, path);
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* body = new std::string(std::move(served->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // The type goes into the headers as well, so the page's fetch sees it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
    if (const auto& policy = app->manifest().content_security_policy) {
        soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::string_view global_api_script(const std::string& name) {
    if (name == "core") return scripts::native_core;
    if (name == "dialog") return scripts::native_dialog;
    if (name == "opener") return scripts::native_opener;
    return {};
}

}  // namespace

std::string web_data_directory(const std::string& identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            struct passwd* entry = getpwuid(getuid());
            home = entry ? entry->pw_dir : "/";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/" + identifier;
}

Result<Builder> Builder::with_defaults() {
    auto key = draw_bridge_key();
    if (!key) return std::move(key).take_error();
    Builder builder;
    builder.key_ = std::move(*key);
    return builder;
}

Builder& Builder::register_service(Service service) {
    services_.push_back(std::move(service));
    return *this;
}

Builder& Builder::set_commands(Commands commands) {
    commands_ = std::move(commands);
    return *this;
}

Builder& Builder::set_project_folder(std::function<std::optional<std::string>()> project_folder) {
    project_folder_ = std::move(project_folder);
    return *this;
}

Result<std::unique_ptr<Application>> Builder::build(AppManifest manifest) && {
    std::unique_ptr<Application> app(
        new Application(std::move(key_), std::move(services_), std::move(commands_), std::move(manifest)));
    app->project_folder_ = std::move(project_folder_);
    Status ready = app->set_up();
    if (!ready) return std::move(ready).take_error();
    return app;
}

Application::Application(std::string key, std::vector<Service> services, Commands commands,
                         AppManifest manifest)
    : key_(std::move(key)),
      services_(std::move(services)),
      commands_(std::move(commands)),
      manifest_(std::move(manifest)) {}

Application::~Application() {
    windows_.reset();
    if (context_) g_object_unref(context_);
    if (app_) g_object_unref(app_);
}

Status Application::set_up() {
    if (manifest_.main_window() == nullptr) return fail("the manifest holds no window");
    if (g_get_prgname() == nullptr) g_set_prgname(manifest_.identity.product_name.c_str());

    data_directory_ = web_data_directory(manifest_.identity.bundle_identifier);
    if (g_mkdir_with_parents(data_directory_.c_str(), 0700) != 0) {
        return fail("failed to create the web view data folder " + data_directory_ + ": " + os_error_text(errno));
    }
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_directory_.c_str(), "hsts-cache-directory", data_directory_.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
    std::string cookie_file = data_directory_ + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);

    std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), serve_page_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    // No application identifier: GTK's single-instance mechanism stays off, so
    // several copies of the program run side by side.
    app_ = gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app_, "startup", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* self = static_cast<Application*>(data);
                         const AppManifest& manifest = self->manifest_;
                         if (manifest.window_icon_rgba == nullptr) return;
                         GdkPixbuf* icon = gdk_pixbuf_new_from_data(
                             manifest.window_icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, manifest.window_icon_width,
                             manifest.window_icon_height, manifest.window_icon_width * 4, nullptr, nullptr);
                         gtk_window_set_default_icon(icon);
                         g_object_unref(icon);
                     }),
                     this);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         static_cast<Application*>(data)->open_manifest_windows();
                     }),
                     this);
    windows_ = std::make_unique<WindowRegistry>(*this);
    return success();
}

void Application::open_manifest_windows() {
    if (started_) return;
    started_ = true;
    for (const WindowConfig& config : manifest_.windows) {
        if (!config.create) continue;
        std::string uri = std::string(kPageOrigin) + "/" + config.url;
        auto opened = windows_->open(config, uri, nullptr);
        if (!opened) g_printerr("failed to open window `%s`: %s\n", config.label.c_str(), opened.error().c_str());
    }
}

int Application::run() { return g_application_run(G_APPLICATION(app_), 0, nullptr); }

Status Application::start() {
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
        std::string text = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return fail("failed to register the application: " + text);
    }
    g_application_activate(G_APPLICATION(app_));
    return success();
}

std::string Application::page_script_for(const std::string& label) const {
    std::string data = Json{{"key", key_}, {"handler", "ruvo"}}.dump();
    std::string bridge(scripts::bridge);
    const std::string marker = "/*@DATA@*/ null";
    bridge.replace(bridge.find(marker), marker.size(), data);

    // One closure for everything: the key and `call` stay out of the page's
    // reach, and nothing is added to the page's global names but what the
    // services replace on purpose.
    std::string script = "(function () {\n'use strict';\n";
    script += bridge;
    // Decided when the page loads, since a window may go from one page to another.
    const std::string own_page = std::string("window.location.protocol === '") + std::string(kPageScheme) +
                                 ":' && window.location.host === 'localhost'";
    for (const Service& service : services_) {
        if (!service.page_script) continue;
        script += service.own_page_only ? "\nif (" + own_page + ") (function () {\n" : "\n(function () {\n";
        script += *service.page_script;
        script += "\n})();\n";
    }
    const WindowConfig* main = manifest_.main_window();
    if (manifest_.expose_global_api && main != nullptr && label == main->label) {
        script += "\nif (" + own_page + ") {\n";
        for (const std::string& name : manifest_.global_api_scripts) {
            script += global_api_script(name);
            script += "\n";
        }
        script += "}\n";
    }
    script += "})();\n";
    return script;
}

void Application::receive(Window& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    std::optional<BridgeCall> call = decode_call(message, key_);
    if (!call) return hold_unanswered(window, reply);
    auto respond = answer_on_idle(message, reply);
    const Route route = route_call(call->name, window, manifest_, commands_.names);
    // Arguments that cannot be read are no arguments at all: saying so beats a
    // rejection of their first key as missing.
    if (!call->unreadable.empty() && (route == Route::Builtin || route == Route::Command)) {
        return respond(unreadable_arguments(call->unreadable));
    }
    switch (route) {
        case Route::NotAllowed:
            return respond(rejection(call->name, kNotAllowed));
        case Route::Unknown:
            return respond(rejection(call->name, " not found"));
        case Route::Builtin: {
            const Json& args =
                std::holds_alternative<Json>(call->arguments) ? std::get<Json>(call->arguments) : Json::object();
            if (!call_builtin(*this, window, call->name, args, respond)) {
                respond(rejection(call->name, " is allowed but not available in this shell"));
            }
            return;
        }
        case Route::Command: {
            const std::string name = call->name;
            if (!commands_.handler(CallRecord{name, std::move(call->arguments), windows_.get(), respond})) {
                respond(rejection(name, " not found"));
            }
            return;
        }
    }
}

}  // namespace ruvo::shell
