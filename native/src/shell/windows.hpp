#pragma once
// The shell's windows by label. Implements the application handle that commands
// use to open further windows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app_handle.hpp"
#include "shell/app_manifest.hpp"
#include "shell/owners.hpp"

namespace ruvo::shell {

class Application;
class ServerPage;

struct Window {
    Application* app = nullptr;
    std::string label;
    GtkWidget* gtk_window = nullptr;  // owned by GTK; destroyed by the user or close()
    WebKitWebView* view = nullptr;    // a child of gtk_window
    ObjectPtr<WebKitUserContentManager> content;  // one per window, so messages name their window
    std::function<void(WindowEvent)> on_event;
    // Set for a window on a server of ours: what it shows of that server.
    std::unique_ptr<ServerPage> server_page;
    // Calls without the right key, held unanswered (at most a few, the newest)
    // until the window goes.
    std::deque<ReplyPtr> unanswered;

    ~Window();
    // True when the view shows the program's own page (served by the page scheme).
    bool shows_local_page() const;
};

class WindowRegistry final : public AppHandle {
public:
    explicit WindowRegistry(Application& app) : app_(app) {}
    ~WindowRegistry() override;

    bool window_exists(std::string_view label) const override;
    Status create_window(const WindowRequest& request, std::function<void(WindowEvent)> on_event) override;

    // Opens a window from a window record; `uri` is the address its view loads,
    // if any.
    Result<Window*> open(const WindowConfig& config, const std::string& uri, std::function<void(WindowEvent)> on_event);
    Window* find(std::string_view label) const;
    std::vector<Window*> all() const;
    // Destroys every window (as closing them would, without the close request).
    void destroy_all();

private:
    static gboolean keep_own_page(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data);
    static void on_destroy(GtkWidget* widget, gpointer data);

    Application& app_;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace ruvo::shell
