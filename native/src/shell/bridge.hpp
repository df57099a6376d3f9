#pragma once
// The command bridge's glue around its plain rules (shell/bridge_rules.hpp):
// reading a page's message off its JavaScriptCore value, holding the replies of
// keyless calls, and carrying answers back to the page. All of it runs on the
// GTK main thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/bridge_rules.hpp"
#include "shell/windows.hpp"

namespace ruvo::shell {

// Reads a page's message into plain values. A message without this run's key is
// read no further than the key.
PageMessage read_message(JSCValue* message, std::string_view key);

// Keeps a keyless call's reply unanswered while its window lives, at most a few
// per window (the newest): a reply let go is settled with nothing in it.
void hold_unanswered(Window& window, WebKitScriptMessageReply* reply);

// The answer function of one call (one answer, by answer_once): it answers from
// an idle callback, so that every answer reaches the page on the main loop in order.
std::function<void(Reply)> answer_on_idle(JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace ruvo::shell
