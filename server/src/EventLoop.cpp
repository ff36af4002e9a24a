#include "server/EventLoop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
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

struct EventLoop::Connection {
    enum class Phase { Reading, Working, Writing, Lingering };

    Connection(uint64_t i, int f, size_t maxBody) : id(i), fd(f), reader(maxBody) {}

    uint64_t id;
    int fd;
    Phase phase = Phase::Reading;
    uint32_t watched = 0; // the epoll events asked for
    bool inEpoll = false;
    std::string input; // received, not yet read as a request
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

EventLoop::EventLoop(Shared& shared) : shared_(shared) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
}

EventLoop::~EventLoop() {
    for (auto& [id, c] : connections_) {
        ::close(c->fd);
    }
    if (epollFd_ >= 0) {
        ::close(epollFd_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void EventLoop::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool EventLoop::run() {
    if (epollFd_ < 0 || wakeFd_ < 0) {
        log("cannot wait for connections: %s", std::strerror(errno));
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeId;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    listening_ = false;
    pauseAccepting(false);

    bool draining = false;
    Clock::time_point nextSweep = Clock::now() + kSweepEvery;
    epoll_event events[256];
    for (;;) {
        if (shared_.stopping && !draining) {
            // No new connections and no new requests; answers being made are awaited
            // (and dropped), then the loop ends.
            draining = true;
            pauseAccepting(true);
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
                                   ready_.empty() ? static_cast<int>(kSweepEvery.count()) : 0);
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
        std::vector<uint64_t> ready;
        ready.swap(ready_);
        for (uint64_t id : ready) {
            auto it = connections_.find(id);
            if (it != connections_.end() && it->second->phase == Connection::Phase::Reading) {
                process(*it->second);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + kSweepEvery;
        }
    }
    pauseAccepting(true);
    return true;
}

void EventLoop::acceptAll() {
    while (!acceptPaused_) {
        const bool full = shared_.open.load() >= shared_.limits.maxConnections;
        if (full && !longestIdle()) {
            // Further clients wait in the listen queue until a connection ends.
            pauseAccepting(true);
            return;
        }
        const int fd = ::accept4(shared_.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: try again shortly instead of spinning on the queue.
                log("cannot accept a connection: %s", std::strerror(errno));
                pauseAccepting(true);
                acceptResumeAt_ = Clock::now() + std::chrono::milliseconds(100);
            }
            return; // EAGAIN, or a connection that was gone before it was taken
        }
        if (full) {
            // The connection idle the longest between requests gives way (its client opens
            // a new one when it needs it, as it would after the idle time-out).
            closeConnection(*longestIdle());
        }
        // An answer is written in pieces (head, then a file): held back for the client's
        // delayed acknowledgement, each request on a kept-alive connection would wait.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const uint64_t id = nextId_++;
        auto c = std::make_unique<Connection>(id, fd, shared_.limits.maxBody);
        const Clock::time_point now = Clock::now();
        c->idleSince = now;
        c->deadline = now + shared_.limits.idle;
        Connection& ref = *c;
        connections_.emplace(id, std::move(c));
        ++shared_.open;
        watch(ref, EPOLLIN);
    }
}

void EventLoop::pauseAccepting(bool pause) {
    acceptPaused_ = pause;
    acceptResumeAt_ = Clock::time_point::max();
    if (pause == !listening_ || shared_.listenFd < 0) {
        return;
    }
    listening_ = !pause;
    if (pause) {
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, shared_.listenFd, nullptr);
        return;
    }
    // Every loop waits on the one listening socket; a new connection wakes one of them.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.u64 = kListenId;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, shared_.listenFd, &ev);
}

// The kept-alive connection that has waited the longest for its next request, if any (one
// that has not sent its first request yet is not idle: its client is about to).
EventLoop::Connection* EventLoop::longestIdle() {
    Connection* oldest = nullptr;
    for (auto& [id, c] : connections_) {
        if (c->phase == Connection::Phase::Reading && c->input.empty() && c->served > 0 &&
            (!oldest || c->idleSince < oldest->idleSince)) {
            oldest = c.get();
        }
    }
    return oldest;
}

void EventLoop::watch(Connection& c, uint32_t events) {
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

void EventLoop::onEvent(Connection& c, uint32_t events) {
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
        for (size_t dropped = 0; dropped < kReadChunk;) {
            const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
            if (n > 0) {
                dropped += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            closeConnection(c);
            return;
        }
        break;
    }
    case Connection::Phase::Working:
        break;
    }
}

void EventLoop::readFrom(Connection& c) {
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
            c.requestDeadline = now + shared_.limits.request;
        }
        c.deadline = std::min(now + shared_.limits.stall, c.requestDeadline);
    }
    process(c);
}

// Reads the next request from what the connection has received, and acts on it.
void EventLoop::process(Connection& c) {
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
        if (shared_.accessLog) {
            shared_.accessLog(std::string(), std::string(), r.status);
        }
        c.input.clear();
        startWriting(
            c, encodeReply(nullptr, RoutedReply{refusal(r.status)}, false, shared_.keepAliveTerms));
        return;
    }
    case RequestReader::State::Complete:
        c.input.erase(0, r.consumed);
        c.continueSent = false;
        dispatch(c, std::move(request));
        return;
    }
}

void EventLoop::dispatch(Connection& c, HttpRequest request) {
    ++c.served;
    const bool keepAlive = request.wantsKeepAlive() &&
                           c.served < shared_.limits.keepAliveRequests && !shared_.stopping;
    std::optional<RoutedReply> quick = answer(request, false);
    if (quick) {
        OutgoingReply out =
            encodeReply(&request, std::move(*quick), keepAlive, shared_.keepAliveTerms);
        if (shared_.accessLog) {
            shared_.accessLog(request.method, request.path, out.status);
        }
        startWriting(c, std::move(out));
        return;
    }
    c.phase = Connection::Phase::Working;
    watch(c, 0); // errors and hang-ups only: pipelined requests wait their turn
    const uint64_t id = c.id;
    const int fd = c.fd; // open until this job's answer has been taken back
    shared_.pool->post([this, id, fd, keepAlive, request = std::move(request)]() {
        std::optional<RoutedReply> routed = answer(request, true);
        if (!routed) {
            routed = RoutedReply{Reply::error(500, "server error")};
        }
        OutgoingReply out =
            encodeReply(&request, std::move(*routed), keepAlive, shared_.keepAliveTerms);
        if (shared_.accessLog) {
            shared_.accessLog(request.method, request.path, out.status);
        }
        // The answer starts on its way from here, without waiting for the event thread;
        // what the socket does not take now, the event thread writes when it can.
        size_t sent = 0;
        bool failed = false;
        while (sent < out.bytes.size()) {
            const ssize_t n = ::send(fd, out.bytes.data() + sent, out.bytes.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT |
                                         (out.file >= 0 && out.length > 0 ? MSG_MORE : 0));
            if (n < 0) {
                failed = errno != EAGAIN && errno != EINTR;
                break;
            }
            sent += static_cast<size_t>(n);
        }
        {
            std::lock_guard lock(doneMutex_);
            done_.push_back(Done{id, std::move(out), sent, failed});
        }
        wake();
    });
}

std::optional<RoutedReply> EventLoop::answer(const HttpRequest& request, bool mayWait) {
    try {
        return shared_.handler(request, mayWait);
    } catch (...) {
        log("request %s %s failed unexpectedly", request.method.c_str(), request.path.c_str());
        return RoutedReply{Reply::error(500, "server error")};
    }
}

void EventLoop::finishWork() {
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
        if (c.abandoned || d.failed) {
            closeConnection(c);
        } else {
            startWriting(c, std::move(d.reply), d.sent);
        }
    }
}

void EventLoop::startWriting(Connection& c, OutgoingReply reply, size_t alreadySent) {
    c.phase = Connection::Phase::Writing;
    c.reply = std::move(reply);
    c.replySent = alreadySent;
    c.deadline = Clock::now() + shared_.limits.stall;
    writeTo(c);
}

void EventLoop::writeTo(Connection& c) {
    OutgoingReply& r = c.reply;
    bool progress = false;
    while (c.replySent < r.bytes.size()) {
        const int more = r.file >= 0 && r.length > 0 ? MSG_MORE : 0;
        const ssize_t n = ::send(c.fd, r.bytes.data() + c.replySent, r.bytes.size() - c.replySent,
                                 MSG_NOSIGNAL | more);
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
        c.deadline = Clock::now() + shared_.limits.stall;
    }
    if (c.replySent < r.bytes.size() || (r.file >= 0 && r.length > 0)) {
        watch(c, EPOLLOUT);
        return;
    }
    afterReply(c);
}

void EventLoop::afterReply(Connection& c) {
    const bool close = c.reply.close || shared_.stopping;
    c.reply = OutgoingReply();
    if (close) {
        linger(c);
        return;
    }
    c.phase = Connection::Phase::Reading;
    const Clock::time_point now = Clock::now();
    c.idleSince = now;
    c.deadline = now + shared_.limits.idle;
    if (!c.input.empty()) {
        // The next request came with the last one (pipelined): its time starts now.
        c.requestDeadline = now + shared_.limits.request;
        c.deadline = std::min(now + shared_.limits.stall, c.requestDeadline);
    }
    if (!c.peerClosed) {
        watch(c, EPOLLIN);
    }
    if (c.peerClosed || !c.input.empty()) {
        ready_.push_back(c.id); // what is left (then, for a closed client, the end)
    }
}

// The last answer is out: the write side is closed, and what the client still sends
// (the rest of a refused body) is read and dropped until it closes too or the time is
// up. Closing at once with unread input would reset the connection, and the client
// could lose the answer.
void EventLoop::linger(Connection& c) {
    if (c.peerClosed) {
        closeConnection(c);
        return;
    }
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Lingering;
    c.input.clear();
    c.input.shrink_to_fit();
    c.deadline = Clock::now() + shared_.limits.linger;
    watch(c, EPOLLIN);
}

void EventLoop::closeConnection(Connection& c) {
    ::close(c.fd); // also leaves the epoll set
    connections_.erase(c.id);
    --shared_.open;
    if (acceptPaused_ && acceptResumeAt_ == Clock::time_point::max() && !shared_.stopping) {
        pauseAccepting(false);
    }
}

void EventLoop::sweep(Clock::time_point now) {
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
