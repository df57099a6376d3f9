/*
 * Drives one web view through the life of a local server. It shows a plain waiting text, loads the
 * server's address once its watch reports serving, and retries failed loads, or shows the server's
 * end text. phase_ is the state that every signal and source handler checks first; Stopped and
 * Ended make them do nothing. The news fd source and the retry timeout are tracked by id so that
 * stop and the destructor can remove them.
 */
#include "shell/server_page.hpp"

#include <glib-unix.h>

#include <utility>

namespace ruvo::shell {
namespace {

constexpr guint kRetryMilliseconds = 250;

}  // namespace

ServerPage::ServerPage(WebKitWebView* view, std::string address, ServingChild server)
    : view_(add_ref(view)), address_(std::move(address)), server_(std::move(server)) {
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    // Our own pages are plain text: nothing the server writes becomes markup.
    webkit_web_view_load_plain_text(view_.get(), server_.waiting_text.c_str());
    // This source keeps running until remove_sources takes it away, since on_news always
    // continues.
    news_source_ = g_unix_fd_add(server_.watch->news_fd(), G_IO_IN, on_news, this);
}

ServerPage::~ServerPage() {
    remove_sources();
    // The handlers were connected with this as their data, so disconnecting by this keeps
    // callbacks from reaching a destroyed object.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void ServerPage::stop() {
    phase_ = Phase::Stopped;
    remove_sources();
}

void ServerPage::remove_sources() {
    if (news_source_) g_source_remove(news_source_);
    if (retry_source_) g_source_remove(retry_source_);
    // Zeroing the ids keeps a later call from removing a source twice.
    news_source_ = retry_source_ = 0;
}

gboolean ServerPage::on_news(gint, GIOCondition, gpointer data) {
    static_cast<ServerPage*>(data)->take_news();
    return G_SOURCE_CONTINUE;
}

void ServerPage::take_news() {
    const ServerReport report = server_.watch->report();
    if (phase_ == Phase::Stopped || phase_ == Phase::Ended) return;
    if (report.end_status) {
        phase_ = Phase::Ended;
        if (retry_source_) g_source_remove(retry_source_);
        retry_source_ = 0;
        webkit_web_view_load_plain_text(view_.get(), server_.ended_text(report).c_str());
        return;
    }
    // Its own word, not an open port: another server may hold the port.
    if (report.serving && phase_ == Phase::Waiting) {
        phase_ = Phase::Loading;
        webkit_web_view_load_uri(view_.get(), address_.c_str());
    }
}

gboolean ServerPage::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<ServerPage*>(data);
    if (self->phase_ != Phase::Loading) return FALSE;
    // A cancelled load, such as one replaced by a newer load, is not retried. At most one retry is
    // pending at a time, 250 ms after the failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    if (!self->retry_source_) self->retry_source_ = g_timeout_add(kRetryMilliseconds, on_retry, self);
    return TRUE;  // no error page: the waiting page stays until the site comes
}

void ServerPage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<ServerPage*>(data);
    if (self->phase_ != Phase::Loading || event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    // Only a committed load of the server's address counts as shown. After that, failures are no
    // longer retried.
    if (uri != nullptr && std::string_view(uri).rfind(self->address_, 0) == 0) self->phase_ = Phase::Shown;
}

gboolean ServerPage::on_retry(gpointer data) {
    auto* self = static_cast<ServerPage*>(data);
    // Returning G_SOURCE_REMOVE ends the timeout, so its id is cleared first. The reload happens
    // only while the phase is still Loading.
    self->retry_source_ = 0;
    if (self->phase_ == Phase::Loading) webkit_web_view_load_uri(self->view_.get(), self->address_.c_str());
    return G_SOURCE_REMOVE;
}

}  // namespace ruvo::shell
