#include "server/HttpFront.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/Log.h"
#include "server/WorkerPool.h"

namespace server {

namespace {

constexpr uint64_t kListenId = 0;
constexpr uint64_t kWakeId = 1;
// Bytes taken from one socket per wake-up, so one fast sender cannot starve the rest.
constexpr size_t kReadChunk = 64 * 1024;
// The most a connection's unread input may hold: a whole request at its limits.
constexpr size_t kMaxBuffered = RequestReader::kMaxHeaderBytes + 64 * 1024;
constexpr auto kSweepEvery = std::chrono::milliseconds(100);

} // namespace

struct HttpFront::Connection {
    enum class Phase { Reading, Working, Writing, Lingering };

    Connection(uint64_t i, int f, size_t maxBody) : id(i), fd(f), reader(maxBody) {}

    uint64_t id;
    int fd;
    Phase phase = Phase::Reading;
    uint32_t watched = 0;   // the epoll events asked for
    bool inEpoll = false;
    std::string input;      // received, not yet read as a request
    RequestReader reader;
    bool continueSent = false;
    bool peerClosed = false; // the client will send nothing more
    bool abandoned = false;  // gone while its request was in a worker
    size_t served = 0;
    OutgoingReply reply;
    size_t replySent = 0;
    Clock::time_point deadline{};
    Clock::time_point requestDeadline{};
    Clock::time_point idleSince{};
};

HttpFront::HttpFront(Handler handler, ConnectionLimits limits, AccessLog accessLog)
    : handler_(std::move(handler)), limits_(limits), accessLog_(std::move(accessLog)) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    keepAliveTerms_ =
        "timeout=" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits_.idle).count()) +
        ", max=" + std::to_string(limits_.keepAliveRequests);
}

HttpFront::~HttpFront() {
    stop();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

int HttpFront::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 ||
        !found) {
        bindError_ = "the address cannot be resolved";
        return -1;
    }
    int cause = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                a->ai_protocol);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted server take its port at once; without SO_REUSEPORT
        // a second process cannot listen on it and take half of the connections unnoticed.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            cause = errno;
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) {
        bindError_ = cause == EADDRINUSE      ? "address in use"
                     : cause == EACCES        ? "permission denied (a port below 1024?)"
                     : cause == EADDRNOTAVAIL ? "no such address on this machine"
                     : cause != 0             ? std::strerror(cause)
                                              : "the address cannot be resolved";
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size);
    const int boundPort = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Every connection is a socket and, while it sends a file, that file: let the process
    // have the descriptors its bound allows, as far as the system lets it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(limits_.maxConnections * 2 + 256);
        if (files.rlim_cur < wanted) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    return boundPort;
}

void HttpFront::stop() {
    stopping_ = true;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

bool HttpFront::run() {
    if (listenFd_ < 0 || wakeFd_ < 0) {
        return false;
    }
    if (stopping_) {
        return true;
    }
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        log("cannot wait for connections: %s", std::strerror(errno));
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenId;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kWakeId;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    pool_ = std::make_unique<WorkerPool>(limits_.workers);

    bool draining = false;
    Clock::time_point nextSweep = Clock::now() + kSweepEvery;
    epoll_event events[256];
    for (;;) {
        if (stopping_ && !draining) {
            // No new connections and no new requests; answers being made are awaited
            // (and dropped), then the workers stop.
            draining = true;
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
            ::close(listenFd_);
            listenFd_ = -1;
            std::vector<Connection*> idle;
            for (auto& [id, c] : connections_) {
                if (c->phase != Connection::Phase::Working) {
                    idle.push_back(c.get());
                } else {
                    c->abandoned = true;
                }
            }
            for (Connection* c : idle) {
                closeConnection(*c);
            }
        }
        if (draining && connections_.empty()) {
            break;
        }
        const int n = ::epoll_wait(epollFd_, events, 256,
                                   static_cast<int>(kSweepEvery.count()));
        if (n < 0 && errno != EINTR) {
            log("waiting for connections failed: %s", std::strerror(errno));
            break;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == kListenId) {
                if (!draining) {
                    acceptAll();
                }
            } else if (id == kWakeId) {
                uint64_t count;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
                finishWork();
            } else {
                auto it = connections_.find(id);
                if (it != connections_.end()) {
                    onEvent(*it->second, events[i].events);
                }
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + kSweepEvery;
        }
    }
    pool_.reset(); // every job has ended: nothing refers to a connection any more
    finishWork();
    for (auto& [id, c] : connections_) {
        ::close(c->fd);
    }
    connections_.clear();
    ::close(epollFd_);
    epollFd_ = -1;
    return true;
}

void HttpFront::acceptAll() {
    while (!acceptPaused_) {
        const bool full = connections_.size() >= limits_.maxConnections;
        if (full && !longestIdle()) {
            // Further clients wait in the listen queue until a connection ends.
            pauseAccepting(true);
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: try again shortly instead of spinning on the queue.
                log("cannot accept a connection: %s", std::strerror(errno));
                pauseAccepting(true);
                acceptResumeAt_ = Clock::now() + std::chrono::milliseconds(100);
            }
            return; // EAGAIN, or a connection that was gone before it was taken
        }
        // An answer is written in pieces (head, then a file): held back for the client's
        // delayed acknowledgement, each request on a kept-alive connection would wait.
        if (full) {
            // The connection idle the longest between requests gives way (its client opens
            // a new one when it needs it, as it would after the idle time-out).
            closeConnection(*longestIdle());
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const uint64_t id = nextId_++;
        auto c = std::make_unique<Connection>(id, fd, limits_.maxBody);
        const Clock::time_point now = Clock::now();
        c->idleSince = now;
        c->deadline = now + limits_.idle;
        Connection& ref = *c;
        connections_.emplace(id, std::move(c));
        watch(ref, EPOLLIN);
    }
}

void HttpFront::pauseAccepting(bool pause) {
    if (pause == acceptPaused_ || listenFd_ < 0) {
        return;
    }
    acceptPaused_ = pause;
    acceptResumeAt_ = Clock::time_point::max();
    epoll_event ev{};
    ev.events = pause ? 0u : static_cast<uint32_t>(EPOLLIN);
    ev.data.u64 = kListenId;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
}

// The kept-alive connection that has waited the longest for its next request, if any (one
// that has not sent its first request yet is not idle: its client is about to).
HttpFront::Connection* HttpFront::longestIdle() {
    Connection* oldest = nullptr;
    for (auto& [id, c] : connections_) {
        if (c->phase == Connection::Phase::Reading && c->input.empty() && c->served > 0 &&
            (!oldest || c->idleSince < oldest->idleSince)) {
            oldest = c.get();
        }
    }
    return oldest;
}

void HttpFront::watch(Connection& c, uint32_t events) {
    if (c.inEpoll && c.watched == events) {
        return;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    ::epoll_ctl(epollFd_, c.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
    c.inEpoll = true;
    c.watched = events;
}

void HttpFront::onEvent(Connection& c, uint32_t events) {
    if (c.phase == Connection::Phase::Working) {
        if (events & (EPOLLERR | EPOLLHUP)) {
            // Gone while its request is being answered: forgotten when the answer comes.
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
            c.inEpoll = false;
            c.abandoned = true;
        }
        return;
    }
    if (events & EPOLLERR) {
        closeConnection(c);
        return;
    }
    switch (c.phase) {
    case Connection::Phase::Reading:
        if (events & (EPOLLIN | EPOLLHUP)) {
            readFrom(c);
        }
        break;
    case Connection::Phase::Writing:
        if (events & EPOLLHUP) {
            closeConnection(c);
        } else if (events & EPOLLOUT) {
            writeTo(c);
        }
        break;
    case Connection::Phase::Lingering: {
        char sink[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
            if (n > 0) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            closeConnection(c);
            return;
        }
    }
    case Connection::Phase::Working:
        break;
    }
}

void HttpFront::readFrom(Connection& c) {
    const Clock::time_point now = Clock::now();
    const bool wasEmpty = c.input.empty();
    size_t taken = 0;
    char chunk[16 * 1024];
    while (taken < kReadChunk && c.input.size() < kMaxBuffered) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c.input.append(chunk, static_cast<size_t>(n));
            taken += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            c.peerClosed = true;
            break;
        }
        if (errno == EAGAIN || errno == EINTR) {
            break;
        }
        closeConnection(c); // reset by the client
        return;
    }
    if (taken > 0) {
        if (wasEmpty) {
            c.requestDeadline = now + limits_.request;
        }
        c.deadline = std::min(now + limits_.stall, c.requestDeadline);
    }
    process(c);
}

// Reads the next request from what the connection has received, and acts on it.
void HttpFront::process(Connection& c) {
    if (c.input.empty()) {
        if (c.peerClosed) {
            closeConnection(c);
        }
        return;
    }
    HttpRequest request;
    const RequestReader::Result r = c.reader.read(c.input, request);
    switch (r.state) {
    case RequestReader::State::NeedMore:
    case RequestReader::State::HeadReady:
        if (c.peerClosed) {
            closeConnection(c); // the client gave up half-way through its request
            return;
        }
        if (r.state == RequestReader::State::HeadReady && !c.continueSent &&
            request.expectsContinue()) {
            // Small enough for any socket's buffer; a client that cannot take even this
            // much is dropped at its deadline.
            c.continueSent = true;
            ::send(c.fd, kContinue, std::strlen(kContinue), MSG_NOSIGNAL);
        }
        if (c.input.size() >= kMaxBuffered) {
            closeConnection(c); // cannot happen within the reader's limits
        }
        return;
    case RequestReader::State::Refused: {
        if (accessLog_) {
            accessLog_(std::string(), std::string(), r.status);
        }
        c.input.clear();
        startWriting(c, encodeReply(nullptr, RoutedReply{refusal(r.status)}, false, keepAliveTerms_));
        return;
    }
    case RequestReader::State::Complete:
        c.input.erase(0, r.consumed);
        c.continueSent = false;
        dispatch(c, std::move(request));
        return;
    }
}

void HttpFront::dispatch(Connection& c, HttpRequest request) {
    ++c.served;
    const bool keepAlive = request.wantsKeepAlive() && c.served < limits_.keepAliveRequests &&
                           !stopping_;
    c.phase = Connection::Phase::Working;
    watch(c, 0); // errors and hang-ups only: pipelined requests wait their turn
    const uint64_t id = c.id;
    pool_->post([this, id, keepAlive, request = std::move(request)]() {
        RoutedReply routed;
        try {
            routed = handler_(request);
        } catch (...) {
            log("request %s %s failed unexpectedly", request.method.c_str(),
                request.path.c_str());
            routed = RoutedReply{Reply::error(500, "server error")};
        }
        OutgoingReply out = encodeReply(&request, std::move(routed), keepAlive, keepAliveTerms_);
        if (accessLog_) {
            accessLog_(request.method, request.path, out.status);
        }
        {
            std::lock_guard lock(doneMutex_);
            done_.push_back(Done{id, std::move(out)});
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    });
}

void HttpFront::finishWork() {
    std::vector<Done> done;
    {
        std::lock_guard lock(doneMutex_);
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = connections_.find(d.id);
        if (it == connections_.end()) {
            continue;
        }
        Connection& c = *it->second;
        if (c.abandoned) {
            closeConnection(c);
        } else {
            startWriting(c, std::move(d.reply));
        }
    }
}

void HttpFront::startWriting(Connection& c, OutgoingReply reply) {
    c.phase = Connection::Phase::Writing;
    c.reply = std::move(reply);
    c.replySent = 0;
    c.deadline = Clock::now() + limits_.stall;
    writeTo(c);
}

void HttpFront::writeTo(Connection& c) {
    OutgoingReply& r = c.reply;
    bool progress = false;
    while (c.replySent < r.bytes.size()) {
        const int more = r.file >= 0 && r.length > 0 ? MSG_MORE : 0;
        const ssize_t n = ::send(c.fd, r.bytes.data() + c.replySent,
                                 r.bytes.size() - c.replySent, MSG_NOSIGNAL | more);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                break;
            }
            closeConnection(c);
            return;
        }
        c.replySent += static_cast<size_t>(n);
        progress = true;
    }
    while (c.replySent == r.bytes.size() && r.file >= 0 && r.length > 0) {
        const ssize_t n = ::sendfile(c.fd, r.file, &r.offset, std::min<size_t>(r.length, 1 << 20));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        }
        if (n <= 0) {
            closeConnection(c); // the file shrank, or the client is gone
            return;
        }
        r.length -= static_cast<size_t>(n);
        progress = true;
    }
    if (progress) {
        c.deadline = Clock::now() + limits_.stall;
    }
    if (c.replySent < r.bytes.size() || (r.file >= 0 && r.length > 0)) {
        watch(c, EPOLLOUT);
        return;
    }
    afterReply(c);
}

void HttpFront::afterReply(Connection& c) {
    const bool close = c.reply.close || stopping_;
    c.reply = OutgoingReply();
    if (close) {
        linger(c);
        return;
    }
    c.phase = Connection::Phase::Reading;
    const Clock::time_point now = Clock::now();
    c.idleSince = now;
    c.deadline = now + limits_.idle;
    if (!c.input.empty()) {
        // The next request came with the last one (pipelined): its time starts now.
        c.requestDeadline = now + limits_.request;
        c.deadline = std::min(now + limits_.stall, c.requestDeadline);
    }
    if (c.peerClosed) {
        process(c); // what is left, then the end
        return;
    }
    watch(c, EPOLLIN);
    if (!c.input.empty()) {
        process(c);
    }
}

// The last answer is out: the write side is closed, and what the client still sends
// (the rest of a refused body) is read and dropped until it closes too or the time is
// up. Closing at once with unread input would reset the connection, and the client
// could lose the answer.
void HttpFront::linger(Connection& c) {
    if (c.peerClosed) {
        closeConnection(c);
        return;
    }
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Lingering;
    c.input.clear();
    c.input.shrink_to_fit();
    c.deadline = Clock::now() + limits_.linger;
    watch(c, EPOLLIN);
}

void HttpFront::closeConnection(Connection& c) {
    ::close(c.fd); // also leaves the epoll set
    connections_.erase(c.id);
    if (acceptPaused_ && acceptResumeAt_ == Clock::time_point::max()) {
        pauseAccepting(false);
    }
}

void HttpFront::sweep(Clock::time_point now) {
    std::vector<Connection*> late;
    for (auto& [id, c] : connections_) {
        if (c->phase != Connection::Phase::Working && now >= c->deadline) {
            late.push_back(c.get());
        }
    }
    for (Connection* c : late) {
        closeConnection(*c);
    }
    if (acceptPaused_ && now >= acceptResumeAt_) {
        pauseAccepting(false);
    }
}

} // namespace server
