/*
 * A small blocking HTTP/1.1 client that sends one request at a time over a connection it keeps
 * open between calls. get and post build the whole request as one string, and exchange opens the
 * socket if needed, sends, reads the answer and decides whether the connection can stay. The
 * reading methods share one buffer, in_, whose bytes before inStart_ are already used: fill adds
 * to it, takeLine and the body readers consume it. A failure puts its reason in error_ and returns
 * false. The state has no lock, so a connection belongs to one thread at a time.
 */
#include "HttpConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace bench {

namespace {

constexpr size_t kReadSize = 64 * 1024;
// Bounds the unread bytes searched for a line end, so a peer that sends none cannot make the
// buffer grow for ever.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// Blanks around the number are dropped, since a header value may carry them at its end; anything
// else beside the digits, or no digits at all, fails.
bool parseSize(const std::string& text, size_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    auto [p, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && p == end && begin != end;
}

// The name must be followed directly by the colon, and letter case is ignored, as HTTP requires:
// "content-length: 42" matches Content-Length with the value "42". Blanks are removed only in
// front of the value.
bool headerIs(const std::string& line, const char* name, std::string& value) {
    const size_t n = std::strlen(name);
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.data(), name, n) != 0) {
        return false;
    }
    size_t start = n + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    value = line.substr(start);
    return true;
}

bool containsToken(const std::string& value, const char* token) {
    return strcasestr(value.c_str(), token) != nullptr;
}

} // namespace

// The port is required, and out is written only once everything has been checked. Slashes at the
// end of the path are dropped because the targets appended to the prefix begin with one: port 8080
// and path /app/ give prefix /app, and a path of / gives an empty one.
bool HttpBase::parse(const std::string& url, HttpBase& out) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    const size_t hostStart = scheme.size();
    const size_t colon = url.find(':', hostStart);
    if (colon == std::string::npos || colon == hostStart) {
        return false;
    }
    size_t slash = url.find('/', colon);
    if (slash == std::string::npos) {
        slash = url.size();
    }
    int port = 0;
    auto [p, ec] = std::from_chars(url.data() + colon + 1, url.data() + slash, port);
    if (ec != std::errc() || p != url.data() + slash || port <= 0 || port > 65535) {
        return false;
    }
    out.host = url.substr(hostStart, colon - hostStart);
    out.port = port;
    out.prefix = url.substr(slash);
    while (!out.prefix.empty() && out.prefix.back() == '/') {
        out.prefix.pop_back();
    }
    return true;
}

// Does not connect; the first exchange does.
HttpConnection::HttpConnection(HttpBase base) : base_(std::move(base)) {
    hostHeader_ = base_.host + ":" + std::to_string(base_.port);
}

HttpConnection::~HttpConnection() {
    close();
}

void HttpConnection::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Unread bytes belong to the old connection and must not be taken for the start of an answer
    // on the next one.
    in_.clear();
    inStart_ = 0;
}

bool HttpConnection::open() {
    close();
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are asked for and tried in the order the resolver gives, until
    // one accepts.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(base_.port);
    if (getaddrinfo(base_.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        error_ = "cannot resolve " + base_.host;
        return false;
    }
    int fd = -1;
    int cause = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            break;
        }
        // Saved before the socket is closed, because later calls may change errno; the message
        // reports the last address that failed.
        cause = errno;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        error_ = "cannot connect to " + hostHeader_ + ": " + std::strerror(cause);
        return false;
    }
    // A request goes out in one write, but a load generator must never wait for delayed
    // acknowledgements on either side.
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    fd_ = fd;
    // Counts each connection made, including those that replace one the server closed.
    ++connects_;
    return true;
}

bool HttpConnection::sendAll(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process; with it, send returns an error. It may also take only
        // part of the data, hence the loop.
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // exchange recognises a failed send by the first words of this text, so the two must
            // be changed together.
            error_ = std::string("send failed: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Adds at least one byte to the buffer or returns false; the end of the connection counts as a
// failure. It may move the unread bytes to the front and change inStart_, so callers must not keep
// positions in in_ across a call. The used part is erased only when it is all there is or exceeds
// kReadSize, which avoids moving data on each read.
bool HttpConnection::fill() {
    if (inStart_ > 0 && inStart_ == in_.size()) {
        in_.clear();
        inStart_ = 0;
    } else if (inStart_ > kReadSize) {
        in_.erase(0, inStart_);
        inStart_ = 0;
    }
    const size_t old = in_.size();
    in_.resize(old + kReadSize);
    ssize_t n;
    do {
        n = ::recv(fd_, in_.data() + old, kReadSize, 0);
    } while (n < 0 && errno == EINTR);
    // The buffer was enlarged for the read and is cut back to what arrived, also on an error, so
    // its size is always the end of real data.
    in_.resize(old + static_cast<size_t>(n > 0 ? n : 0));
    if (n < 0) {
        error_ = std::string("receive failed: ") + std::strerror(errno);
        return false;
    }
    if (n == 0) {
        error_ = "the connection was closed before the answer was whole";
        return false;
    }
    return true;
}

bool HttpConnection::takeLine(std::string& line) {
    for (;;) {
        // Searches again from inStart_ after each fill, so a line end split between two reads is
        // still found.
        const size_t end = in_.find("\r\n", inStart_);
        if (end != std::string::npos) {
            line.assign(in_, inStart_, end - inStart_);
            inStart_ = end + 2;
            return true;
        }
        if (in_.size() - inStart_ > kMaxHeaderBytes) {
            error_ = "a header line is too long";
            return false;
        }
        if (!fill()) {
            return false;
        }
    }
}

bool HttpConnection::readChunked(std::string& body) {
    std::string line;
    for (;;) {
        if (!takeLine(line)) {
            return false;
        }
        const size_t semicolon = line.find(';');
        size_t size = 0;
        // What follows a semicolon is a chunk extension and is ignored: "1a;x=y" announces 26
        // bytes.
        const std::string hex = line.substr(0, semicolon);
        auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), size, 16);
        if (ec != std::errc() || hex.empty()) {
            error_ = "a malformed chunk size: " + line;
            return false;
        }
        if (size == 0) {
            // Trailers, up to the empty line.
            do {
                if (!takeLine(line)) {
                    return false;
                }
            } while (!line.empty());
            return true;
        }
        // The 2 is the line end that follows the chunk's data; it must be received and skipped, or
        // the next size line would be read as empty.
        while (in_.size() - inStart_ < size + 2) {
            if (!fill()) {
                return false;
            }
        }
        body.append(in_, inStart_, size);
        inStart_ += size + 2;
    }
}

bool HttpConnection::readAnswer(HttpAnswer& out, bool& nothingRead) {
    out = HttpAnswer();
    nothingRead = false;
    if (inStart_ == in_.size()) {
        if (!fill()) {
            // True when the connection ended or failed before a single byte of the answer, which
            // lets exchange tell an idle connection the server dropped from an answer cut short.
            nothingRead = in_.size() == inStart_;
            return false;
        }
    }
    std::string line;
    if (!takeLine(line)) {
        return false;
    }
    // "HTTP/1.1 200 OK"
    if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 12 || line[8] != ' ') {
        error_ = "not an HTTP status line: " + line.substr(0, 80);
        return false;
    }
    const bool http10 = line.compare(0, 8, "HTTP/1.0") == 0;
    auto [p, ec] = std::from_chars(line.data() + 9, line.data() + 12, out.status);
    if (ec != std::errc() || p != line.data() + 12) {
        error_ = "not an HTTP status line: " + line.substr(0, 80);
        return false;
    }
    size_t length = 0;
    bool hasLength = false;
    bool chunked = false;
    // HTTP/1.1 connections stay open unless a header says close; HTTP/1.0 ones close unless it
    // says keep-alive.
    bool keepAlive = !http10;
    std::string value;
    for (;;) {
        if (!takeLine(line)) {
            return false;
        }
        if (line.empty()) {
            break;
        }
        if (headerIs(line, "Content-Length", value)) {
            if (!parseSize(value, length)) {
                error_ = "a malformed Content-Length: " + value;
                return false;
            }
            hasLength = true;
        } else if (headerIs(line, "Transfer-Encoding", value)) {
            chunked = containsToken(value, "chunked");
        } else if (headerIs(line, "Connection", value)) {
            if (containsToken(value, "close")) {
                keepAlive = false;
            } else if (containsToken(value, "keep-alive")) {
                keepAlive = true;
            }
        } else if (headerIs(line, "Content-Type", value)) {
            out.contentType = value;
        }
    }
    out.closes = !keepAlive;
    // These answers have no body whatever their headers say, and waiting for one would block.
    const bool noBody =
        out.status == 204 || out.status == 304 || (out.status >= 100 && out.status < 200);
    if (noBody) {
        return true;
    }
    // Tested before the length because chunked framing takes precedence when both headers are
    // present.
    if (chunked) {
        return readChunked(out.body);
    }
    if (hasLength) {
        // Part of the body usually came with the headers, so only the rest is awaited; a length of
        // 0 reads nothing.
        while (in_.size() - inStart_ < length) {
            if (!fill()) {
                return false;
            }
        }
        out.body.assign(in_, inStart_, length);
        inStart_ += length;
        return true;
    }
    // Neither: the body runs to the end of the connection.
    out.closes = true;
    out.body.assign(in_, inStart_, std::string::npos);
    inStart_ = in_.size();
    // Does not use fill, which reports the end of the connection as an error; here that end is
    // what completes the body.
    for (;;) {
        const size_t old = in_.size();
        in_.resize(old + kReadSize);
        const ssize_t n = ::recv(fd_, in_.data() + old, kReadSize, 0);
        in_.resize(old + static_cast<size_t>(n > 0 ? n : 0));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.body.append(in_, old, static_cast<size_t>(n));
        inStart_ = in_.size();
    }
    return true;
}

// A second attempt is made only on a connection kept from an earlier call, when the caller allows
// it and either the send failed or no byte came back. A fresh connection that fails is not
// retried, and the second attempt is the last.
bool HttpConnection::exchange(const std::string& request, bool retryOnStale, HttpAnswer& out) {
    const bool reused = fd_ >= 0;
    if (!reused && !open()) {
        return false;
    }
    bool nothingRead = false;
    bool ok = sendAll(request) && readAnswer(out, nothingRead);
    if (!ok && reused && retryOnStale && (nothingRead || error_.rfind("send failed", 0) == 0)) {
        // The server let the kept-alive connection go while it was idle.
        if (!open()) {
            return false;
        }
        ok = sendAll(request) && readAnswer(out, nothingRead);
    }
    // After a failure part of an answer may still be on its way, so the connection is dropped
    // rather than reused; the next call opens a new one.
    if (!ok || out.closes) {
        close();
    }
    return ok;
}

bool HttpConnection::get(const std::string& target, HttpAnswer& out) {
    std::string request;
    request.reserve(128 + target.size());
    request += "GET ";
    request += base_.prefix;
    request += target;
    request += " HTTP/1.1\r\nHost: ";
    request += hostHeader_;
    request += "\r\nAccept: */*\r\n\r\n";
    // HTTP defines GET as repeatable, so it may be sent again on a new connection.
    return exchange(request, true, out);
}

bool HttpConnection::post(const std::string& target, const std::string& form, HttpAnswer& out) {
    std::string request;
    request.reserve(192 + target.size() + form.size());
    request += "POST ";
    request += base_.prefix;
    request += target;
    request += " HTTP/1.1\r\nHost: ";
    request += hostHeader_;
    request += "\r\nAccept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: ";
    // Counted in bytes, as the header requires. The form is sent as given, so the caller must have
    // encoded it.
    request += std::to_string(form.size());
    request += "\r\n\r\n";
    request += form;
    // Not repeated: when the answer is lost, the server may already have acted on the request, and
    // a second copy could buy a second sticker. The caller gets the failure instead.
    return exchange(request, false, out);
}

} // namespace bench
