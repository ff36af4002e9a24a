#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/HttpReply.h"
#include "server/HttpRequest.h"

namespace server {

class WorkerPool;

// What the front allows a connection and how many there may be.
struct ConnectionLimits {
    // Open connections; beyond them the longest idle one is closed to make room, and when
    // none is idle further clients wait in the system's listen queue until one ends.
    size_t maxConnections = 4096;
    // Threads running the endpoints.
    size_t workers = 64;
    size_t maxBody = 8 * 1024;
    size_t keepAliveRequests = 10000;
    // A connection between requests may sit idle this long.
    std::chrono::milliseconds idle{5000};
    // A client that sends nothing of its request, or takes nothing of its answer, this
    // long is dropped.
    std::chrono::milliseconds stall{5000};
    // A whole request (head and body) must arrive this long after its first byte, however
    // steadily it trickles.
    std::chrono::milliseconds request{10000};
    // After the last answer of a connection, what the client still sends is read and
    // dropped for this long, so that closing does not reset the answer on its way.
    std::chrono::milliseconds linger{2000};
};

// The server's HTTP/1.1 front: one thread waits on every socket at once (epoll,
// non-blocking sockets), accepts, reads and checks requests (RequestReader), and writes
// answers; only a whole request goes to a worker thread (WorkerPool), which runs the
// handler and encodes its reply. So a connection costs a worker only while its request
// is being answered: an idle kept-alive connection, or a client sending its request
// slowly, holds just a socket and a few kilobytes, and is dropped at its deadline.
// A connection carries its requests one after the other (pipelined ones wait in turn).
class HttpFront {
public:
    using Handler = std::function<RoutedReply(const HttpRequest&)>;
    // One call per answer: the request's method and path (empty for a request that could
    // not be read) and the status; from the front's or a worker's thread.
    using AccessLog = std::function<void(const std::string& method, const std::string& path,
                                         int status)>;

    HttpFront(Handler handler, ConnectionLimits limits, AccessLog accessLog);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens; port 0 picks a free port. Returns the port, or -1 with the cause
    // in bindError(). The address is not shared with another process (no SO_REUSEPORT).
    int bind(const std::string& host, int port);
    const std::string& bindError() const { return bindError_; }
    // Serves on the calling thread until stop(); false when nothing is bound.
    bool run();
    // Safe from any thread, also before run(): run() returns soon after.
    void stop();

private:
    struct Connection;
    // An answer a worker has encoded, for the connection with that id.
    struct Done {
        uint64_t id = 0;
        OutgoingReply reply;
    };
    using Clock = std::chrono::steady_clock;

    void acceptAll();
    void pauseAccepting(bool pause);
    Connection* longestIdle();
    void onEvent(Connection& c, uint32_t events);
    void readFrom(Connection& c);
    void process(Connection& c);
    void dispatch(Connection& c, HttpRequest request);
    void finishWork();
    void startWriting(Connection& c, OutgoingReply reply);
    void writeTo(Connection& c);
    void afterReply(Connection& c);
    void linger(Connection& c);
    void watch(Connection& c, uint32_t events);
    void closeConnection(Connection& c);
    void sweep(Clock::time_point now);

    Handler handler_;
    ConnectionLimits limits_;
    AccessLog accessLog_;
    std::string keepAliveTerms_;
    std::string bindError_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    bool acceptPaused_ = false;
    Clock::time_point acceptResumeAt_{};
    uint64_t nextId_ = 2; // 0 the listening socket, 1 the wake-up
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::unique_ptr<WorkerPool> pool_;
    std::mutex doneMutex_;
    std::vector<Done> done_;
};

} // namespace server
