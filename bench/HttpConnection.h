#pragma once

#include <string>

namespace bench {

// One answer, read whole.
struct HttpAnswer {
    int status = 0;
    std::string body;
    std::string contentType;
    bool closes = false; // the server ends the connection after it ("Connection: close")
};

// An address "http://HOST:PORT/PREFIX" split for the connection and the request targets.
struct HttpBase {
    std::string host;
    int port = 0;
    std::string prefix; // "" or "/something", without the trailing slash

    // False when the text is not such an address (only plain http on a numeric port).
    static bool parse(const std::string& url, HttpBase& out);
};

// A kept-alive HTTP/1.1 connection of its own, on blocking sockets with TCP_NODELAY, as a
// load generator wants it: one request at a time, the answer read whole (Content-Length or
// chunked), the connection opened when first needed and again after the server closed it.
// A GET that finds a kept-alive connection closed before any byte of its answer is sent
// once more on a new connection (the server may close an idle connection at any time); a
// POST never is: a report or a purchase must not be counted twice.
class HttpConnection {
public:
    explicit HttpConnection(HttpBase base);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // target begins with "/" and is sent after the base's prefix. False on a connection or
    // framing failure (error() says which); any complete answer, whatever its status, is true.
    bool get(const std::string& target, HttpAnswer& out);
    bool post(const std::string& target, const std::string& form, HttpAnswer& out);
    const std::string& error() const { return error_; }
    // Connections opened so far (1 for a connection kept alive throughout).
    int connects() const { return connects_; }
    void close();

private:
    bool exchange(const std::string& request, bool retryOnStale, HttpAnswer& out);
    bool open();
    bool sendAll(const std::string& data);
    // Reads one answer. nothingRead tells a connection closed before its first byte.
    bool readAnswer(HttpAnswer& out, bool& nothingRead);
    bool fill(); // more bytes into in_, false at the end of the stream or on an error
    bool readChunked(std::string& body);
    bool takeLine(std::string& line);

    HttpBase base_;
    std::string hostHeader_;
    int fd_ = -1;
    int connects_ = 0;
    std::string in_;     // bytes received and not yet taken
    size_t inStart_ = 0; // where the untaken bytes begin in in_
    std::string error_;
};

} // namespace bench
