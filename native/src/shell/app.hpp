#pragma once
// Our desktop web-view shell: a GTK application whose windows each hold one
// WebKit web view, the private page scheme, the command bridge and the services.
// Everything here runs on the GTK main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/call.hpp"
#include "shell/app_manifest.hpp"
#include "support/result.hpp"
#include "shell/owners.hpp"
#include "shell/services.hpp"
#include "shell/windows.hpp"

namespace ruvo::shell {

using CommandHandler = std::function<bool(CallRecord)>;

// The program's commands as the shell sees them: their names (for the access
// check) and the handler that answers them.
struct Commands {
    std::vector<std::string> names;
    CommandHandler handler = [](CallRecord) { return false; };
};

class Application;

class Builder {
public:
    // The shell's defaults: a fresh bridge key and no commands.
    static Result<Builder> with_defaults();

    Builder& register_service(Service service);
    Builder& set_commands(Commands commands);
    // Where a folder picker opens when the page names no start folder (the
    // program's current project); without one, or when it is gone, the home folder.
    Builder& set_project_folder(std::function<std::optional<std::string>()> project_folder);
    Result<std::unique_ptr<Application>> build(AppManifest manifest) &&;

    const std::string& bridge_key() const { return key_; }

private:
    std::string key_;
    std::vector<Service> services_;
    Commands commands_;
    std::function<std::optional<std::string>()> project_folder_;
};

class Application {
public:
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the event loop until the last window has been destroyed.
    int run();
    // What the loop does when it starts, for running the shell without the loop
    // (tests iterate the main context themselves): registers the application and
    // opens the manifest's windows.
    Status start();

    const AppManifest& manifest() const { return manifest_; }
    WindowRegistry& windows() { return *windows_; }
    const std::string& bridge_key() const { return key_; }
    WebKitWebContext* web_context() const { return context_.get(); }
    GtkApplication* gtk_app() const { return app_.get(); }
    const std::string& data_directory() const { return data_directory_; }
    std::optional<std::string> project_folder() const { return project_folder_ ? project_folder_() : std::nullopt; }

    // The user script of a page in window `label`: the service scripts in
    // registration order with the bridge, then __NATIVE__ for window "main".
    std::string page_script_for(const std::string& label) const;
    // A message from a page of `window` to the command bridge.
    void receive(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);

private:
    friend class Builder;
    Application(std::string key, std::vector<Service> services, Commands commands, AppManifest manifest);
    Status set_up();
    void open_manifest_windows();

    std::string key_;
    std::vector<Service> services_;
    Commands commands_;
    std::function<std::optional<std::string>()> project_folder_;
    AppManifest manifest_;
    ObjectPtr<GtkApplication> app_;
    ObjectPtr<WebKitWebContext> context_;
    std::string data_directory_;
    std::unique_ptr<WindowRegistry> windows_;
    bool started_ = false;
};

// The web view's data folder: the identifier in the per-user data folder, found
// by the same rule as the settings folder (XDG_DATA_HOME, else ~/.local/share).
Result<std::string> web_data_directory(std::string_view identifier);

}  // namespace ruvo::shell
