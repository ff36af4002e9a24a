#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "server/HttpFront.h"
#include "server/ServerContext.h"

namespace server {

// The HTTP side: routes every path the client uses to its endpoint, refuses what does not
// fit, and serves until stopped. All paths lie under the server root; the client's base
// URL ends in "/" and its paths begin with one, so any number of leading slashes is taken.
//   GET  /server/getData.cgi          catalogue, user, server time
//   GET  /server/getTaleDataList.cgi  a story's file counts
//   POST /server/readTale.cgi         reading report
//   POST /server/userRegist2.cgi      user registration
//   POST /server/userOverwrite.cgi    a device in place of one of a full account's
//   POST /server/invitation.cgi       a friend's invitation code
//   POST /server/registSeal.cgi       sticker placements of one place
//   GET  /data/tale/P/S/...           story files and thumbnails
//   GET  /data/seal/N/NAME            sticker pictures
//   GET  /server/health               "ok" while the store answers, else 503 (for a proxy's
//                                     health check)
//
// Connections (HttpFront): a few event threads wait on all sockets at once and read each
// request whole, within strict limits and deadlines, before it is answered (by a worker
// when it uses the store); so an idle
// kept-alive connection or a client sending its request slowly costs a socket, not a
// worker. Answers go out at once (no small writes held back), a connection serves many
// requests in turn, and a client that stalls for kIoTimeoutSeconds while sending or taking
// an answer is dropped.
class ContentServer {
public:
    // Requests one kept-alive connection may carry before it is closed.
    static constexpr size_t kKeepAliveRequests = 10000;
    // Seconds a connection may sit idle between requests, or stall within one.
    static constexpr int kKeepAliveSeconds = 5;
    static constexpr int kIoTimeoutSeconds = 5;
    // Seconds within which a whole request must arrive once its first byte has.
    static constexpr int kRequestSeconds = 10;
    // Threads running the endpoints that use the store, threads waiting on the sockets,
    // and open connections (beyond them the longest idle one is closed, and when none is
    // idle clients wait in the system's listen queue).
    static constexpr size_t kWorkerThreads = 64;
    static constexpr size_t kEventThreads = 8;
    static constexpr size_t kMaxConnections = 4096;

    // Request bodies larger than this are refused (413) before any endpoint sees them.
    static constexpr size_t kMaxBodyBytes = 8 * 1024;

    // The limits above, for the front.
    static ConnectionLimits defaultLimits();

    // access (optional) receives one line per request: method, path, status. Tests may
    // narrow the limits.
    ContentServer(ServerContext context, std::ostream* access = nullptr,
                  const ConnectionLimits& limits = defaultLimits());
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds the address; port 0 picks a free port. Returns the port, or -1 with the cause
    // in bindError() ("address in use", ...). The address is this process's alone: a
    // second server on it fails rather than sharing the port.
    int bind(const std::string& host, int port);
    const std::string& bindError() const;
    // Serves until stop(); false when it could not serve at all.
    bool listen();
    // Safe from any thread, also before listen() has started.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
