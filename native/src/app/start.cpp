/*
 * Starts the program. It configures a shell builder with three services, the command table and a
 * project-folder callback. It then builds the manifest on a separate pthread, builds the
 * application, runs its event loop and exits with the loop's status. Every failure goes through
 * fatal. The manifest thread reports failure through a string owned by the main thread, which is
 * read only after the join.
 */
#include "app/start.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/commands.hpp"
#include "app/manifest.hpp"
#include "support/os_error.hpp"
#include "shell/services.hpp"
#include "site/settings.hpp"

namespace ruvo {
namespace {

// 8 MiB; the fatal message below states this size, so the two must change together.
constexpr size_t kManifestStackSize = 8 * 1024 * 1024;
constexpr const char* kManifestThreadName = "app_context";

// Flushing first matters because abort does not flush stdio buffers.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// The manifest is built on a thread of its own with a large stack; the main
// thread does nothing but wait for it.
AppManifest build_manifest_on_thread() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, kManifestStackSize);
    pthread_t thread;
    std::string failure;
    // The thread is created only if the stack size was accepted. Its failure text is written into
    // this frame's string.
    if (status == 0) status = pthread_create(&thread, &attributes, app_context_thread, &failure);
    pthread_attr_destroy(&attributes);
    if (status != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(status));
    // The return value is ignored; a naming failure only leaves the thread unnamed.
    pthread_setname_np(thread, kManifestThreadName);

    void* result = nullptr;
    status = pthread_join(thread, &result);
    if (status != 0) fatal(std::string("failed to join thread '") + kManifestThreadName + "': " + os_error_text(status));
    // A null result means the build threw; failure then holds what() or "unknown failure".
    if (result == nullptr) fatal(std::string("thread '") + kManifestThreadName + "' failed: " + failure);
    AppManifest* manifest = static_cast<AppManifest*>(result);
    // The manifest is moved out before the heap copy is deleted, which ends the ownership handed
    // over by app_context_thread.
    AppManifest taken = std::move(*manifest);
    delete manifest;
    return taken;
}

}  // namespace

std::unique_ptr<shell::Application> build_application() {
    auto builder = shell::Builder::with_defaults();
    if (!builder) fatal(builder.error());
    builder->register_service(
        shell::default_suppression_service(shell::SuppressionSettings{shell::kAllSuppressionGroups, std::nullopt}));
    builder->register_service(shell::dialog_service());
    builder->register_service(shell::link_opener_service());
    builder->set_commands(shell::Commands{command_names(), handle_command});
    // Answers the saved Hugo root path. It answers none when no configuration loads or the
    // configuration has no path set.
    builder->set_project_folder([]() -> std::optional<std::string> {
        auto config = load_config();
        if (!config || !config->hugo_root_path) return std::nullopt;
        return *config->hugo_root_path;
    });

    AppManifest manifest = build_manifest_on_thread();

    // The builder is consumed here, so it must be fully configured before this call.
    auto app = std::move(*builder).build(std::move(manifest));
    if (!app) fatal("error while running ruvo application: " + app.error());
    return std::move(*app);
}

void run() {
    std::unique_ptr<shell::Application> app = build_application();
    int status = app->run();
    // std::exit does not destroy automatic objects, so the application is released explicitly
    // first.
    app.reset();
    std::exit(status);
}

}  // namespace ruvo
