#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "server/HttpRequest.h"
#include "server/Request.h"

namespace server {

// An endpoint's reply with what the routes add to it (the methods a path takes, for 405).
struct RoutedReply {
    Reply reply;
    const char* allow = nullptr;
};

// A reply as bytes on their way to a connection: the status line, the headers and a small
// body in `bytes`, then, for a file, `length` bytes of the open file from `offset`
// (written with sendfile, so a large file is never held in memory).
class OutgoingReply {
public:
    OutgoingReply() = default;
    ~OutgoingReply();
    OutgoingReply(OutgoingReply&& other) noexcept;
    OutgoingReply& operator=(OutgoingReply&& other) noexcept;
    OutgoingReply(const OutgoingReply&) = delete;
    OutgoingReply& operator=(const OutgoingReply&) = delete;

    std::string bytes;
    int file = -1; // owned
    off_t offset = 0;
    size_t length = 0;
    int status = 0;
    bool close = false; // the connection ends after this reply
};

// Turns a reply into its bytes. request is null for a request that could not be read
// (the reply then closes the connection). keepAlive: whether the connection may carry
// another request after this one, and keepAliveTerms says for how long ("timeout=5,
// max=10000"). Files are opened here, in the worker: a range asked
// for ("Range: bytes=A-B", one range) is answered 206 with its part, one that lies
// outside the file 416; HEAD gets the headers of GET without the body.
OutgoingReply encodeReply(const HttpRequest* request, RoutedReply routed, bool keepAlive,
                          std::string_view keepAliveTerms);

// The answer to a request the transport refuses before any endpoint sees it (a malformed
// request, headers or a body over their limits, no route): the status with a one-line
// reason.
Reply refusal(int status);

// The first line of an interim "100 Continue" for a client that waits for it.
inline constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace server
