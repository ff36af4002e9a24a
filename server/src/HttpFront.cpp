/*
 * Opens the listening socket and runs the event loops that serve it, with one worker pool behind
 * them. A successful bind() has to come before run(), which keeps the calling thread for the first
 * loop and gives each further loop its own. The loops work on the same shared_, so the stopping
 * flag set by stop() reaches them all. Once they have ended, run() closes the socket.
 */
#include "server/HttpFront.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "server/WorkerPool.h"

namespace server {

HttpFront::HttpFront(Handler handler, ConnectionLimits limits, AccessLog accessLog) {
    shared_.handler = std::move(handler);
    shared_.limits = limits;
    shared_.accessLog = std::move(accessLog);
    // Whole seconds only: an idle time of 15 s and 100 requests give "timeout=15, max=100".
    shared_.keepAliveTerms =
        "timeout=" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()) +
        ", max=" + std::to_string(limits.keepAliveRequests);
}

// stop() asks the loops to end but does not wait for them, so run() must have returned before the
// object is destroyed.
HttpFront::~HttpFront() {
    stop();
    if (shared_.listenFd >= 0) {
        ::close(shared_.listenFd);
    }
}

int HttpFront::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE matters for an empty host: the null node then resolves to the wildcard address.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) !=
            0 ||
        !found) {
        bindError_ = "the address cannot be resolved";
        return -1;
    }
    int cause = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted server take its port at once; without SO_REUSEPORT
        // a second process cannot listen on it and take half of the connections unnoticed.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            // Saved before close(), which may change errno; after several failures the last one is
            // reported.
            cause = errno;
            ::close(fd);
            continue;
        }
        shared_.listenFd = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (shared_.listenFd < 0) {
        bindError_ = cause == EADDRINUSE      ? "address in use"
                     : cause == EACCES        ? "permission denied (a port below 1024?)"
                     : cause == EADDRNOTAVAIL ? "no such address on this machine"
                     : cause != 0             ? std::strerror(cause)
                                              : "the address cannot be resolved";
        return -1;
    }
    // Port 0 lets the system choose, so the port is read back from the socket.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(shared_.listenFd, reinterpret_cast<sockaddr*>(&bound), &size);
    const int boundPort = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Every connection is a socket and, while it sends a file, that file: let the process
    // have the descriptors its bound allows, as far as the system lets it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // For 1000 connections this asks for 2256; with a hard limit of 2048, the soft limit is
        // raised to 2048.
        const rlim_t wanted = static_cast<rlim_t>(shared_.limits.maxConnections * 2 + 256);
        if (files.rlim_cur < wanted) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    return boundPort;
}

void HttpFront::stop() {
    // The lock keeps run() from filling or clearing loops_ during the walk.
    std::lock_guard lock(loopsMutex_);
    shared_.stopping = true;
    for (auto& loop : loops_) {
        loop->wake();
    }
}

bool HttpFront::run() {
    if (shared_.listenFd < 0) {
        return false;
    }
    auto pool = std::make_unique<WorkerPool>(shared_.limits.workers);
    shared_.pool = pool.get();
    {
        std::lock_guard lock(loopsMutex_);
        // Checked under the same lock as in stop(): a stop before this point is seen here, and a
        // later one finds the loops in the list and wakes them.
        if (shared_.stopping) {
            return true;
        }
        for (size_t i = 0; i < std::max<size_t>(1, shared_.limits.eventThreads); ++i) {
            loops_.push_back(std::make_unique<EventLoop>(shared_));
        }
    }
    std::vector<std::thread> others;
    for (size_t i = 1; i < loops_.size(); ++i) {
        others.emplace_back([this, i] { loops_[i]->run(); });
    }
    bool ok = loops_[0]->run();
    // The other loops would go on serving, and the joins below would never return.
    if (!ok) {
        stop();
    }
    for (std::thread& t : others) {
        t.join();
    }
    // Every loop has ended, and with it every job that answers one of its connections;
    // the workers are joined before the loops they woke go.
    pool.reset();
    {
        std::lock_guard lock(loopsMutex_);
        loops_.clear();
    }
    shared_.pool = nullptr;
    ::close(shared_.listenFd);
    shared_.listenFd = -1;
    return ok;
}

} // namespace server
