#pragma once
// A window whose address a server of ours serves. It shows our own plain page
// while the server gets ready, loads the address once the server says that it
// serves, quietly retries a load that fails, and shows the server's end when the
// server ends by itself. Everything here runs on the main thread.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/owners.hpp"
#include "host/app_handle.hpp"

namespace ruvo::shell {

class ServerPage {
public:
    ServerPage(WebKitWebView* view, std::string address, ServingChild server);
    // Ends the watch of the server, which passes on what it has written by now.
    ~ServerPage();
    ServerPage(const ServerPage&) = delete;
    ServerPage& operator=(const ServerPage&) = delete;

    // The window is closing: from now on it loads and shows nothing more, so the
    // end of a server that its owner stops is never shown.
    void stop();

private:
    enum class Phase { Waiting, Loading, Shown, Ended, Stopped };

    static gboolean on_news(gint fd, GIOCondition condition, gpointer data);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer data);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_retry(gpointer data);
    void take_news();
    void remove_sources();

    ObjectPtr<WebKitWebView> view_;  // a reference of our own
    std::string address_;
    ServingChild server_;
    Phase phase_ = Phase::Waiting;
    guint news_source_ = 0;
    guint retry_source_ = 0;
};

}  // namespace ruvo::shell
