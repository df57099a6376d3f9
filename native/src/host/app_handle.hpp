#pragma once
// What commands may ask of the application shell. The desktop shell implements it
// with real windows; tools that run commands without a window get a handle that
// refuses to open one. It sits below both its callers (the preview in site) and
// its one implementation (the shell), so neither includes upwards.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ruvo {

enum class WindowEvent { CloseRequested, Destroyed, Other };

struct ServerReport {
    // Its line saying that it serves has come.
    bool serving = false;
    // How it ended ("exit status: 255"), once it has ended by itself; an end
    // after its owner has collected it is not reported.
    std::optional<std::string> end_status;
    // Its last lines, of both streams in the order they came, oldest first; a
    // last line without its line feed is among them once the server has ended.
    std::vector<std::string> last_lines;
};

// What a window learns of the server behind it, on the main thread.
class ServerNews {
public:
    virtual ~ServerNews() = default;
    // Readable while the report holds news that report() has not yet taken.
    virtual int news_fd() const = 0;
    virtual ServerReport report() = 0;
};

// A server of ours that serves a window's address. Until the server says that
// it serves, the window shows `waiting_text`; if the server ends by itself, it
// shows what `ended_text` makes of the server's report. Both are plain text.
struct ServingChild {
    std::shared_ptr<ServerNews> watch;
    std::string waiting_text;
    std::function<std::string(const ServerReport&)> ended_text;
};

struct WindowRequest {
    std::string label;
    std::string url;  // an outside address
    std::string title;
    double width = 0;
    double height = 0;
    std::optional<ServingChild> server = std::nullopt;
};

// The text naming a label that is already taken by an open window.
std::string label_in_use_text(std::string_view label);

class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual bool window_exists(std::string_view label) const = 0;
    // Opens the window; `on_event` receives every event of that window on the
    // main thread until it is destroyed.
    virtual Status create_window(const WindowRequest& request, std::function<void(WindowEvent)> on_event) = 0;
};

// For running commands outside the desktop: every window request fails.
class WindowlessHandle final : public AppHandle {
public:
    bool window_exists(std::string_view) const override { return false; }
    Status create_window(const WindowRequest& request, std::function<void(WindowEvent)>) override;
};

}  // namespace ruvo
