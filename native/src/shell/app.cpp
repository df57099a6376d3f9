/*
 * Builds the desktop shell on GTK and WebKitGTK. Builder gathers the bridge key, the services, the
 * command table and the project-folder callback, then build creates an Application and runs
 * set_up, which must succeed before the application is handed out. set_up prepares the persistent
 * web data folder, the web context with its cookie store and page scheme, the GTK application with
 * its startup and activate handlers, and last the window registry. Activation opens the manifest's
 * windows once. page_script_for assembles the script each page gets, and receive routes every
 * bridge message to a held reply, a direct answer, a builtin or the command handler.
 */
#include "shell/app.hpp"

#include <cerrno>

#include "shell/bridge.hpp"
#include "shell/bridge_rules.hpp"
#include "shell/builtins.hpp"
#include "shell/key.hpp"
#include "shell/page_scheme.hpp"
#include "shell/scripts.hpp"
#include "support/os_error.hpp"
#include "support/paths.hpp"

namespace ruvo::shell {
namespace {

// An unknown name yields an empty view, so it adds nothing to the page script.
std::string_view global_api_script(const std::string& name) {
    if (name == "core") return scripts::native_core;
    if (name == "dialog") return scripts::native_dialog;
    if (name == "opener") return scripts::native_opener;
    return {};
}

}  // namespace

// The identifier is joined under the base folder by the program's joining rule, so base "/base"
// and identifier "app.id" give "/base/app.id"; an identifier beginning with "/" would replace the
// base.
Result<std::string> web_data_directory(std::string_view identifier) {
    const auto base = user_base_folder("XDG_DATA_HOME", ".local/share");
    if (!base) return fail("failed to find the web view data folder: unknown path");
    return join_path(*base, {identifier});
}

// A builder exists only with a bridge key; when drawing the key fails, its error passes through
// unchanged.
Result<Builder> Builder::with_defaults() {
    auto key = draw_bridge_key();
    if (!key) return std::move(key).take_error();
    Builder builder;
    builder.key_ = std::move(*key);
    return builder;
}

// Services keep their registration order, which is the order their page scripts are later
// appended.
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

// Consumes the builder. The application is returned only once set_up succeeds; otherwise it is
// destroyed and set_up's error is returned.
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
    // The windows go first, while the context and the application they use live.
    windows_.reset();
}

Status Application::set_up() {
    // The manifest is checked before anything is created, and the program name is set only when
    // nothing has set one yet.
    if (manifest_.main_window() == nullptr) return fail("the manifest holds no window");
    if (g_get_prgname() == nullptr) g_set_prgname(manifest_.identity.product_name.c_str());

    auto data_directory = web_data_directory(manifest_.identity.bundle_identifier);
    if (!data_directory) return std::move(data_directory).take_error();
    data_directory_ = std::move(*data_directory);
    // Mode 0700 gives only the owning user access; make_folders reports an error number, with zero
    // meaning success.
    if (const int error_number = make_folders(data_directory_, 0700); error_number != 0) {
        return fail("failed to create the web view data folder " + data_directory_ + ": " + os_error_text(error_number));
    }
    // The base data and the HSTS cache share one folder; the local ObjectPtr drops this function's
    // reference when it goes out of scope.
    ObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_directory_.c_str(), "hsts-cache-directory", data_directory_.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data.get());
    std::string cookie_file = data_directory_ + "/cookies.sqlite";
    // Cookies go to a SQLite file inside the data folder, so they outlast the process.
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    // The page scheme is registered on the context before any window can load from it.
    register_page_scheme(context_.get(), manifest_);

    // No application identifier: GTK's single-instance mechanism stays off, so
    // several copies of the program run side by side.
    app_.reset(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(app_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* self = static_cast<Application*>(data);
                         const AppManifest& manifest = self->manifest_;
                         if (manifest.window_icon_rgba == nullptr) return;
                         // The icon is raw RGBA at 8 bits per sample with alpha, so a
                         // 64-pixel-wide icon has rows of 256 bytes. The pixbuf wraps the
                         // manifest's buffer without copying it, and no free function is given.
                         ObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
                             manifest.window_icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, manifest.window_icon_width,
                             manifest.window_icon_height, manifest.window_icon_width * 4, nullptr, nullptr));
                         gtk_window_set_default_icon(icon.get());
                     }),
                     this);
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         // Activation can happen more than once; open_manifest_windows ignores
                         // every call after the first.
                         static_cast<Application*>(data)->open_manifest_windows();
                     }),
                     this);
    // The registry is created last, once the context and the GTK application it relies on exist.
    windows_ = std::make_unique<WindowRegistry>(*this);
    return success();
}

void Application::open_manifest_windows() {
    if (started_) return;
    started_ = true;
    for (const WindowConfig& config : manifest_.windows) {
        if (!config.create) continue;
        // With a config url of "index.html", the window opens page_origin() + "/index.html".
        std::string uri = page_origin() + "/" + config.url;
        auto opened = windows_->open(config, uri, nullptr);
        // A window that fails to open is reported on stderr, and the remaining windows are still
        // opened.
        if (!opened) g_printerr("failed to open window `%s`: %s\n", config.label.c_str(), opened.error().c_str());
    }
}

int Application::run() { return g_application_run(G_APPLICATION(app_.get()), 0, nullptr); }

Status Application::start() {
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
        ErrorPtr owned(error);
        // ErrorPtr frees the GError on this path; a null error still yields a message.
        return fail("failed to register the application: " + std::string(error ? error->message : "unknown error"));
    }
    // Activating emits "activate", which opens the manifest windows.
    g_application_activate(G_APPLICATION(app_.get()));
    return success();
}

std::string Application::page_script_for(const std::string& label) const {
    std::string data = Json{{"key", key_}, {"handler", kMessageHandler}}.dump();
    std::string bridge(scripts::bridge);
    const std::string marker = "/*@DATA@*/ null";
    // The bridge's data placeholder becomes a JSON object carrying the key and the message handler
    // name.
    bridge.replace(bridge.find(marker), marker.size(), data);

    // One closure for everything: the key and `call` stay out of the page's
    // reach, and nothing is added to the page's global names but what the
    // services replace on purpose.
    std::string script = "(function () {\n'use strict';\n";
    script += bridge;
    // Decided when the page loads, since a window may go from one page to another.
    const std::string own_page = own_page_condition();
    for (const Service& service : services_) {
        if (!service.page_script) continue;
        // Each service script runs inside its own function, so its locals stay private; an
        // own-page-only script runs only when the page condition holds at load.
        script += service.own_page_only ? "\nif (" + own_page + ") (function () {\n" : "\n(function () {\n";
        script += *service.page_script;
        script += "\n})();\n";
    }
    const WindowConfig* main = manifest_.main_window();
    // Global API scripts go only to the main window, only when the manifest exposes them, and
    // still only on the program's own page.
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
    const Caller caller{window.label, window.shows_local_page()};
    Decision decision = decide_call(read_message(message, key_), key_, caller, manifest_, commands_.names);
    // A held call returns before answer_on_idle is created, so its reply stays with
    // hold_unanswered.
    if (decision.route == Route::Hold) return hold_unanswered(window, reply);
    auto respond = answer_on_idle(message, reply);
    switch (decision.route) {
        // Hold never arrives here; it shares the Answer branch only so that every route is
        // covered.
        case Route::Hold:
        case Route::Answer:
            return respond(std::move(decision.answer));
        case Route::Builtin:
            // When call_builtin does not handle the name, the caller still receives the
            // not_handled answer, so no call is left without a reply.
            if (!call_builtin(*this, window, decision.name, std::get<Json>(decision.arguments), respond)) {
                respond(not_handled(decision));
            }
            return;
        case Route::Command:
            // The window registry serves as the app handle that commands see. answer_to stays
            // null, so the answer comes back through respond.
            if (!commands_.handler(CallRecord{decision.name, std::move(decision.arguments), windows_.get(), respond})) {
                respond(not_handled(decision));
            }
            return;
    }
}

}  // namespace ruvo::shell
