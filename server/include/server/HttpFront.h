#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/EventLoop.h"

namespace server {

// The server's HTTP/1.1 front: a few event threads (EventLoop) wait on every socket at once,
// accept, read and check requests, and write answers; a request that needs the store goes
// whole to a worker thread (WorkerPool), which runs the handler and encodes its reply. So a
// connection costs a worker only while its request is being answered: an idle kept-alive
// connection, or a client sending its request slowly, holds just a socket and a few
// kilobytes, and is dropped at its deadline.
class HttpFront {
public:
    using Handler = RequestHandler;

    HttpFront(Handler handler, ConnectionLimits limits, AccessLog accessLog);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens; port 0 picks a free port. Returns the port, or -1 with the cause
    // in bindError(). The address is not shared with another process (no SO_REUSEPORT).
    int bind(const std::string& host, int port);
    const std::string& bindError() const { return bindError_; }
    // Serves on the calling thread (and the other event threads) until stop(); false when
    // nothing is bound.
    bool run();
    // Safe from any thread, also before run(): run() returns soon after.
    void stop();

private:
    EventLoop::Shared shared_;
    std::string bindError_;
    std::mutex loopsMutex_;
    std::vector<std::unique_ptr<EventLoop>> loops_;
};

} // namespace server
