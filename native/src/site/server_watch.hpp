#pragma once
// Owns a server that outlives the command that started it: its process, the
// watch of it and its ending. A thread of its own reads the server's standard
// output and error, copies them through to ours, keeps their last lines, notes
// the line by which the server says that it serves and notes the server's end.
// Neither a server that writes nothing nor an output of ours that is closed or
// full can hold up the main loop or the server. Only this object ends and
// collects the server, so the watch never looks at a process id that has been
// reaped and reused.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_handle.hpp"
#include "support/child_process.hpp"
#include "support/result.hpp"

namespace ruvo {

struct ServerWatchSetup {
    pid_t child = -1;  // handed over: led its own process group, not yet collected
    OwnedFd output;    // the read ends of its standard output and error
    OwnedFd error;
    std::string serving_line;  // how the line that says it serves begins
    // Where its output is copied to: our own standard output and error.
    int copy_output_to = 1;
    int copy_error_to = 2;
};

class ServerWatch final : public ServerNews {
public:
    static constexpr size_t kKeptLines = 40;
    static constexpr size_t kLineLimit = 4096;  // bytes kept of one line

    // Without a watch the server is not taken over: the caller still owns it.
    static Result<std::unique_ptr<ServerWatch>> start(ServerWatchSetup setup);
    // Copies what the server has written by now, ends the thread, then ends and
    // collects the server unless that was done already.
    ~ServerWatch() override;
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    int news_fd() const override;
    ServerReport report() override;

    // The server's process id until end() has been called.
    std::optional<pid_t> running_child() const;
    // Ends the server's process group and collects the server, once; a later
    // call does nothing. A kill that failed is the answer (and nothing is
    // collected then).
    Status end();

    struct Worker;

private:
    explicit ServerWatch(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> worker_;
};

}  // namespace ruvo
