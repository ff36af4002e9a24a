#include "Connectivity.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A lookup that gives up at the deadline: a literal address needs no resolver at all, and
// a name is looked up asynchronously so that a dead DNS server cannot stall the caller.
AddrList resolve(const std::string& host, int port, Clock::time_point deadline) {
    std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
        return AddrList(found);
    }

    // The request lives on the heap: when it cannot be cancelled the resolver thread still
    // writes into it, so it is then left to that thread instead of being freed under it.
    struct Request {
        std::string host;
        std::string service;
        addrinfo hints{};
        gaicb cb{};
    };
    auto request = std::make_unique<Request>();
    request->host = host;
    request->service = service;
    request->hints.ai_family = AF_UNSPEC;
    request->hints.ai_socktype = SOCK_STREAM;
    request->hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    request->cb.ar_name = request->host.c_str();
    request->cb.ar_service = request->service.c_str();
    request->cb.ar_request = &request->hints;
    gaicb* list[] = {&request->cb};
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        return nullptr;
    }
    for (;;) {
        int left = millisLeft(deadline);
        timespec wait{left / 1000, (left % 1000) * 1000000L};
        int rc = ::gai_suspend(list, 1, &wait);
        if (rc == EAI_INTR) {
            continue;
        }
        if (::gai_error(&request->cb) != EAI_INPROGRESS) {
            break;
        }
        if (rc == EAI_AGAIN || left == 0) {
            // Out of time (unless it finished just now).
            int cancelled = ::gai_cancel(&request->cb);
            if (cancelled == EAI_ALLDONE) {
                break;
            }
            if (cancelled == EAI_NOTCANCELED) {
                request.release(); // still being written by the resolver; see above
            }
            return nullptr;
        }
    }
    if (::gai_error(&request->cb) != 0) {
        return nullptr;
    }
    return AddrList(request->cb.ar_result);
}

// 0 when the address accepted a connection in time, else the error number.
int tryConnect(const addrinfo& a, Clock::time_point deadline) {
    int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            pollfd p{fd, POLLOUT, 0};
            int rc;
            do {
                rc = ::poll(&p, 1, millisLeft(deadline));
            } while (rc < 0 && errno == EINTR && millisLeft(deadline) > 0);
            if (rc > 0) {
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                    err = errno;
                }
            } else {
                err = rc == 0 ? ETIMEDOUT : errno;
            }
        }
    }
    ::close(fd);
    return err;
}

} // namespace

bool canConnect(const std::string& host, int port, int timeoutMs, std::string* failure) {
    auto fail = [&](const char* why) {
        if (failure) {
            *failure = why;
        }
        return false;
    };
    if (host.empty() || port < 1 || port > 65535) {
        return fail("no such address");
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    AddrList addresses = resolve(host, port, deadline);
    if (!addresses) {
        return fail(millisLeft(deadline) == 0 ? "name lookup timed out" : "name not found");
    }
    int err = ETIMEDOUT;
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        err = tryConnect(*a, deadline);
        if (err == 0) {
            return true;
        }
        if (millisLeft(deadline) == 0) {
            break;
        }
    }
    return fail(std::strerror(err));
}

} // namespace host
