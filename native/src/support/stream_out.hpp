#pragma once
// Writing to outputs of ours that may be closed, full or unread: neither a
// write nor SIGPIPE may hold up or end the program.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/posix_owners.hpp"

namespace ruvo {

// Writes text of ours to one of our streams; an output that nobody reads any
// more fails the write instead of ending the program with SIGPIPE.
void write_out(std::FILE* stream, std::string_view text);

// Blocks SIGPIPE in the calling thread, so that a write into a pipe nobody reads
// fails instead of ending the program; for a thread that writes through Sinks.
void block_sigpipe_in_this_thread();

// One output of ours, written from a thread that blocks SIGPIPE. Its writes
// never block and never raise SIGPIPE; once it fails for good, what follows is
// dropped.
class Sink {
public:
    // What a full output may hold back; the rest is dropped, since the one who
    // writes must never wait for our readers.
    static constexpr size_t kBacklogLimit = 65536;

    explicit Sink(int target);

    void write(std::string_view bytes);
    void flush();

    // The descriptor to wait on for room, while something is held back.
    int waiting_fd() const { return !closed_ && !backlog_.empty() ? fd_ : -1; }

private:
    long put(std::string_view bytes);
    void close();

    OwnedFd owned_;
    int fd_ = -1;
    bool socket_ = false;
    bool closed_ = false;
    std::string backlog_;
};

}  // namespace ruvo
