#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    // Threads running the endpoints that use the store, and threads waiting on the sockets.
    size_t workers = 64;
    size_t eventThreads = 8;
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

// Answers a request. Called first with mayWait false on an event thread, where it answers
// what needs nothing but memory (a published file, the counts of a story, a refusal) and
// returns nothing for what may wait (on the store); that is then called again with mayWait
// true on a worker thread.
using RequestHandler = std::function<std::optional<RoutedReply>(const HttpRequest&, bool mayWait)>;
// One call per answer: the request's method and path (empty for a request that could not
// be read) and the status; from an event thread or a worker.
using AccessLog =
    std::function<void(const std::string& method, const std::string& path, int status)>;

// One event thread of the front: it waits on its connections (epoll, non-blocking sockets)
// and on the listening socket it shares with the other loops, accepts, reads and checks
// requests (RequestReader), answers the quick ones itself, hands the others whole to the
// workers, and writes every answer without blocking. A connection stays on the loop that
// accepted it and carries its requests one after the other.
class EventLoop {
public:
    // What the loops share.
    struct Shared {
        RequestHandler handler;
        ConnectionLimits limits;
        AccessLog accessLog;
        std::string keepAliveTerms; // "timeout=5, max=10000"
        int listenFd = -1;
        WorkerPool* pool = nullptr;
        std::atomic<size_t> open{0}; // connections of all loops
        std::atomic<bool> stopping{false};
    };

    explicit EventLoop(Shared& shared);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Serves until shared.stopping is set and wake() called; then drops its connections
    // (waiting for the answers being made) and returns.
    bool run();
    // From any thread.
    void wake();

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;
    // An answer a worker has encoded, for the connection with that id, and how much of it
    // the worker could write at once (failed: the connection is broken).
    struct Done {
        uint64_t id = 0;
        OutgoingReply reply;
        size_t sent = 0;
        bool failed = false;
    };

    void acceptAll();
    void pauseAccepting(bool pause);
    Connection* longestIdle();
    void onEvent(Connection& c, uint32_t events);
    void readFrom(Connection& c);
    void process(Connection& c);
    void dispatch(Connection& c, HttpRequest request);
    std::optional<RoutedReply> answer(const HttpRequest& request, bool mayWait);
    void finishWork();
    void startWriting(Connection& c, OutgoingReply reply, size_t alreadySent = 0);
    void writeTo(Connection& c);
    void afterReply(Connection& c);
    void linger(Connection& c);
    void watch(Connection& c, uint32_t events);
    void closeConnection(Connection& c);
    void sweep(Clock::time_point now);

    Shared& shared_;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    bool listening_ = false; // the listening socket is in this loop's set
    bool acceptPaused_ = false;
    Clock::time_point acceptResumeAt_{};
    uint64_t nextId_ = 2; // 0 the listening socket, 1 the wake-up
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::mutex doneMutex_;
    std::vector<Done> done_;
    // Connections whose reply is out and whose input holds more (requests sent back to
    // back): read in the next turn of the loop, after the others' events.
    std::vector<uint64_t> ready_;
};

} // namespace server
