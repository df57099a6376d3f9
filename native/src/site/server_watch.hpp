#pragma once
// Watches a server that outlives the command that started it. A thread of its
// own reads the server's standard output and error, copies them through to ours,
// keeps their last lines, notes the line by which the server says that it serves
// and notes the server's end. Neither a server that writes nothing nor an output
// of ours that is closed or full can hold up the main loop or the server.
#include <sys/types.h>

#include <cstdio>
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
    pid_t child = -1;  // never collected here: the watch only looks at its end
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

    static Result<std::unique_ptr<ServerWatch>> start(ServerWatchSetup setup);
    // Copies what the server has written by now, then ends the thread.
    ~ServerWatch() override;
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    int news_fd() const override;
    ServerReport report() override;

    struct Worker;

private:
    explicit ServerWatch(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> worker_;
};

// Writes text of ours to one of our streams; an output that nobody reads any
// more fails the write instead of ending the program with SIGPIPE.
void write_out(std::FILE* stream, std::string_view text);

}  // namespace ruvo
