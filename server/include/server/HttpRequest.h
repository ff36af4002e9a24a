#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// One HTTP/1.x request as the server's own front reads it off a connection. Only what the
// endpoints and the transport need: the path (percent-decoded), the raw query, the
// headers (names in lower case) and a body framed by Content-Length.
struct HttpRequest {
    std::string method;
    std::string target;   // as sent
    std::string path;     // the target before "?", percent-decoded ("+" stays "+")
    std::string query;    // the target after "?", as sent
    int minorVersion = 1; // HTTP/1.0 or HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (lower case); empty when absent.
    std::string_view header(std::string_view lowerName) const;
    bool hasHeader(std::string_view lowerName) const;
    // Whether the client asked to keep the connection open after this request: HTTP/1.1
    // unless "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
    bool wantsKeepAlive() const;
    // Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const;
};

// Reads requests from the bytes a connection has received so far, strictly: a request
// line "METHOD SP TARGET SP HTTP/1.x", header lines ended by CRLF, a body only by
// Content-Length (no Transfer-Encoding), and limits on every part, so a client can make
// the server hold no more than a few kilobytes for it.
class RequestReader {
public:
    static constexpr size_t kMaxRequestLine = 8 * 1024;
    static constexpr size_t kMaxHeaderBytes = 16 * 1024; // request line and headers
    static constexpr size_t kMaxHeaderFields = 100;

    enum class State {
        NeedMore,  // no whole request yet
        HeadReady, // the head is read, its body has not all arrived yet
        Complete,  // a whole request: `consumed` bytes of the input
        Refused,   // the request cannot be served: answer `status` and close
    };
    struct Result {
        State state = State::NeedMore;
        size_t consumed = 0;
        int status = 0;
    };

    explicit RequestReader(size_t maxBody) : maxBody_(maxBody) {}

    // Looks at the received bytes, which start with the request (the same bytes, grown,
    // on every call until the request is complete; one reader per connection). With
    // Complete, `request` holds the request, the caller drops `consumed` bytes and the
    // reader starts over; with HeadReady, `request` holds the head (for "100 Continue").
    // Refusals: 400 for a malformed request, 414 for a request line over its limit, 431
    // for headers over theirs, 411 for a body without Content-Length, 413 for a body over
    // maxBody.
    Result read(std::string_view input, HttpRequest& request);

private:
    Result parseHead(std::string_view head, HttpRequest& request);

    size_t maxBody_;
    HttpRequest head_;     // the request read so far, waiting for its body
    size_t scanned_ = 0;   // bytes searched for the head's end without finding it
    size_t headBytes_ = 0; // the head's length with its blank line, once found
    size_t bodyBytes_ = 0;
};

} // namespace server
