/*
 * Creates, tracks and tears down the shell's GTK windows by label, each holding one WebKit view.
 * open builds a content manager for each window, whose script messages go through
 * on_script_message to the Application together with their Window. It then injects the app's page
 * script, builds the view and the GTK window, and enters the window in windows_. GTK's destroy
 * signal runs on_destroy, which erases the entry and so frees the Window; destroy_all and the
 * registry's destructor rely on that.
 */
#include "shell/windows.hpp"

#include <cmath>

#include "shell/app.hpp"
#include "shell/bridge_rules.hpp"
#include "shell/page_scheme.hpp"
#include "shell/server_page.hpp"

namespace ruvo::shell {
namespace {

// Set on a view once its own page has been let in.
constexpr const char* kOwnPageLoaded = "ruvo-own-page-loaded";

// data is the Window that open connected. TRUE marks the message as handled; answering reply is
// left to Application::receive.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->app->receive(*window, message, reply);
    return TRUE;
}

// Rounds to the nearest integer, with halves going away from zero: 640.5 gives 641.
int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

Window::~Window() {
    // No message may reach a window that is going; the owners release the rest.
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
}

// False when there is no view yet, or when the view has not been given an address.
bool Window::shows_local_page() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && is_own_page(uri);
}

// The windows go while app_ and windows_ still exist, because each destroy signal reaches back
// into this registry.
WindowRegistry::~WindowRegistry() { destroy_all(); }

bool WindowRegistry::window_exists(std::string_view label) const { return find(label) != nullptr; }

// Only label, title, address and size come from the request; every other setting keeps
// WindowConfig's defaults.
Status WindowRegistry::create_window(const WindowRequest& request, std::function<void(WindowEvent)> on_event) {
    WindowConfig config;
    config.label = request.label;
    config.title = request.title;
    config.url = request.url;
    config.width = request.width;
    config.height = request.height;
    // A window on a server of ours loads the address only once the server serves.
    auto opened = open(config, request.server ? std::string() : request.url, std::move(on_event));
    if (!opened) return std::move(opened).take_error();
    // The ServerPage gets the window's view and the address that open left unloaded.
    if (request.server) {
        (*opened)->server_page = std::make_unique<ServerPage>((*opened)->view, request.url, *request.server);
    }
    return success();
}

Result<Window*> WindowRegistry::open(const WindowConfig& config, const std::string& uri,
                                     std::function<void(WindowEvent)> on_event) {
    // Checked before anything is created, so a duplicate label leaves no widget behind.
    if (window_exists(config.label)) return fail(label_in_use_text(config.label));
    // NaN fails every comparison with zero, so the isfinite checks are what turn it away; a width
    // of 0 or -5 fails the first checks.
    if (config.width <= 0 || config.height <= 0 || !std::isfinite(config.width) || !std::isfinite(config.height)) {
        return fail("cannot create window `" + config.label + "`: its size must be positive");
    }

    // Until the move into windows_, the unique_ptr owns the window: an early return destroys it,
    // and ~Window disconnects the message handler.
    auto window = std::make_unique<Window>();
    window->app = &app_;
    window->label = config.label;
    window->on_event = std::move(on_event);

    window->content.reset(webkit_user_content_manager_new());
    const std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandler);
    g_signal_connect(window->content.get(), signal.c_str(), G_CALLBACK(on_script_message), window.get());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(window->content.get(), std::string(kMessageHandler).c_str(),
                                                                                 nullptr)) {
        return fail("cannot create window `" + config.label + "`: the command bridge could not be registered");
    }
    // The script runs at document start in the top frame only, ahead of the page's own scripts;
    // frames inside the page do not get it.
    std::string script = app_.page_script_for(config.label);
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window->content.get(), user_script);
    webkit_user_script_unref(user_script);

    // The view shares the app's web context. gtk_container_add below hands ownership of it to
    // gtk_window.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                                "user-content-manager", window->content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->gtk_window = gtk_window;
    gtk_window_set_application(GTK_WINDOW(gtk_window), app_.gtk_app());
    gtk_window_set_title(GTK_WINDOW(gtk_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gtk_window), logical_pixels(config.width), logical_pixels(config.height));
    gtk_window_set_resizable(GTK_WINDOW(gtk_window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(gtk_window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(gtk_window), config.closable);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(gtk_window), config.skip_taskbar);
    gtk_window_set_keep_above(GTK_WINDOW(gtk_window), config.always_on_top);
    gtk_window_set_keep_below(GTK_WINDOW(gtk_window), config.always_on_bottom);
    gtk_window_set_accept_focus(GTK_WINDOW(gtk_window), config.focusable);
    if (config.center) gtk_window_set_position(GTK_WINDOW(gtk_window), GTK_WIN_POS_CENTER);
    // The window is moved only when both x and y are given; one alone is ignored.
    if (config.x && config.y) gtk_window_move(GTK_WINDOW(gtk_window), logical_pixels(*config.x), logical_pixels(*config.y));
    gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(window->view));

    // Stays valid after the move below, since windows_ holds the same heap object.
    Window* raw = window.get();
    // The gate is chosen once, from the address given here; later navigation never adds or removes
    // it.
    if (is_page_scheme(uri)) {
        // The program's own page keeps the writer's unsaved work (decide_navigation).
        g_signal_connect(window->view, "decide-policy", G_CALLBACK(keep_own_page), nullptr);
    }
    // Until the page has painted, the view shows this instead of its default white.
    GdkRGBA background;
    // An unset or unparseable colour keeps the view's default background.
    if (config.background_color && gdk_rgba_parse(&background, config.background_color->c_str())) {
        webkit_web_view_set_background_color(window->view, &background);
    }
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), raw);
    windows_.emplace(config.label, std::move(window));

    // An empty uri loads nothing; a server window's page loads through its ServerPage.
    if (!uri.empty()) webkit_web_view_load_uri(raw->view, uri.c_str());
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(gtk_window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(gtk_window));
    if (config.visible) {
        gtk_widget_show_all(gtk_window);
        if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(raw->view));
    } else {
        // A hidden window still shows its view, so a later gtk_widget_show of the window alone
        // displays the page.
        gtk_widget_show(GTK_WIDGET(raw->view));
    }
    return raw;
}

gboolean WindowRegistry::keep_own_page(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
    // Other decisions, such as responses and new-window requests, get WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* shown = webkit_web_view_get_uri(view);
    Navigation navigation;
    if (target != nullptr) navigation.target = target;
    if (shown != nullptr) navigation.shown = shown;
    // Any navigation this gate allowed sets the flag, so it is absent only before the first one.
    navigation.own_page_loaded = g_object_get_data(G_OBJECT(view), kOwnPageLoaded) != nullptr;
    navigation.reload = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
    if (decide_navigation(navigation) == NavigationVerdict::Allow) {
        g_object_set_data(G_OBJECT(view), kOwnPageLoaded, GINT_TO_POINTER(1));
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean WindowRegistry::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    // The server stops before the window's owner learns of the close request.
    if (window->server_page) window->server_page->stop();
    if (window->on_event) window->on_event(WindowEvent::CloseRequested);
    return FALSE;  // the close always goes on
}

void WindowRegistry::on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (window->server_page) window->server_page->stop();
    if (window->on_event) {
        // Taken out first: the handler must not run again for this window.
        auto handler = std::move(window->on_event);
        window->on_event = nullptr;
        handler(WindowEvent::Destroyed);
    }
    // The handler is static, so it reaches the registry through the window's application.
    WindowRegistry& registry = window->app->windows();
    auto found = registry.windows_.find(window->label);
    // The entry is erased only when it is this very Window. Erasing frees the Window, so window
    // must not be used afterwards.
    if (found != registry.windows_.end() && found->second.get() == window) registry.windows_.erase(found);
}

Window* WindowRegistry::find(std::string_view label) const {
    // std::less<> lets a string_view look up the map without building a string.
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<Window*> WindowRegistry::all() const {
    std::vector<Window*> list;
    for (const auto& [label, window] : windows_) list.push_back(window.get());
    return list;
}

void WindowRegistry::destroy_all() {
    while (!windows_.empty()) {
        Window* window = windows_.begin()->second.get();
        GtkWidget* widget = window->gtk_window;
        size_t before = windows_.size();
        // Destroying the widget normally runs on_destroy, which erases the entry.
        gtk_widget_destroy(widget);
        // If it did not, the entry is dropped here, so the map still shrinks each round and the
        // loop ends.
        if (windows_.size() == before) windows_.erase(windows_.begin());
    }
}

}  // namespace ruvo::shell
