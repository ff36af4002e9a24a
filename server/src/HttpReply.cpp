/*
 * Turns a routed Reply into the header bytes and the file slice that go to the client. encodeReply
 * opens the file if the reply names one, lets parseRange narrow it to a part, swaps in an error
 * reply when either step fails, and only then writes the status line and headers, so the status
 * and length in them are final. The OutgoingReply it returns owns the open descriptor: a move
 * hands it on, and the last holder closes it.
 */
#include "server/HttpReply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "server/Log.h"
#include "server/Request.h"

namespace server {

namespace {

const char* statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Only the phrase falls back, the number is still sent as given: 401 goes out with "Bad
        // Request", 502 with "Internal Server Error".
        return status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

struct ByteRange {
    size_t first = 0;
    size_t length = 0;
};

// "bytes=A-B", "bytes=A-" or "bytes=-N" of a file of `size` bytes. No value: the header is
// not one range this server takes, and the whole file is sent (as HTTP allows). A range
// that lies outside the file is {0, 0} with `unsatisfiable` set.
std::optional<ByteRange> parseRange(std::string_view value, size_t size, bool& unsatisfiable) {
    unsatisfiable = false;
    if (value.substr(0, 6) != "bytes=") {
        return std::nullopt;
    }
    value.remove_prefix(6);
    const size_t dash = value.find('-');
    // A comma separates several ranges, which would call for a multipart reply.
    if (dash == std::string_view::npos || value.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view from = value.substr(0, dash);
    const std::string_view to = value.substr(dash + 1);
    size_t a = 0;
    size_t b = 0;
    // The last N bytes: "bytes=-500" of a 2000-byte file gives {1500, 500}.
    if (from.empty()) {
        if (!parseCount(to, b)) {
            return std::nullopt;
        }
        if (b == 0 || size == 0) {
            unsatisfiable = true;
            return ByteRange{};
        }
        // A suffix longer than the file means the whole file; without the cap, size - b would wrap
        // around below zero.
        b = std::min(b, size);
        return ByteRange{size - b, b};
    }
    if (!parseCount(from, a) || (!to.empty() && !parseCount(to, b))) {
        return std::nullopt;
    }
    // A backwards range such as "bytes=9-5" counts as malformed, not as unsatisfiable, so it gets
    // the whole file rather than a 416.
    if (!to.empty() && b < a) {
        return std::nullopt;
    }
    // Also catches an empty file, so size - 1 below cannot wrap.
    if (a >= size) {
        unsatisfiable = true;
        return ByteRange{};
    }
    // The end is inclusive and cut to the file: "bytes=500-9999" of 2000 bytes gives last = 1999
    // and {500, 1500}.
    const size_t last = to.empty() ? size - 1 : std::min(b, size - 1);
    return ByteRange{a, last - a + 1};
}

} // namespace

OutgoingReply::~OutgoingReply() {
    if (file >= 0) {
        ::close(file);
    }
}

OutgoingReply::OutgoingReply(OutgoingReply&& other) noexcept {
    *this = std::move(other);
}

OutgoingReply& OutgoingReply::operator=(OutgoingReply&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were merely overwritten.
        if (file >= 0) {
            ::close(file);
        }
        bytes = std::move(other.bytes);
        // The source is left at -1, so its destructor does not close the descriptor that now
        // belongs here.
        file = std::exchange(other.file, -1);
        offset = other.offset;
        length = other.length;
        status = other.status;
        close = other.close;
    }
    return *this;
}

// Statuses without a text of their own keep their number and get a general text: 503 says "server
// error", 405 "request refused".
Reply refusal(int status) {
    switch (status) {
    case 400:
        return Reply::error(400, "bad request");
    case 404:
        return Reply::error(404, "not found");
    case 411:
        return Reply::error(411, "a request body needs a Content-Length");
    case 413:
        return Reply::error(413, "request body too large");
    case 414:
        return Reply::error(414, "request line too long");
    case 416:
        return Reply::error(416, "the range lies outside the file");
    case 431:
        return Reply::error(431, "request headers too large");
    default:
        return Reply::error(status, status >= 500 ? "server error" : "request refused");
    }
}

// request may be null; then no Range header is looked at, the body is sent as for a GET, and the
// connection is closed.
OutgoingReply encodeReply(const HttpRequest* request, RoutedReply routed, bool keepAlive,
                          std::string_view keepAliveTerms) {
    OutgoingReply out;
    Reply& reply = routed.reply;
    const bool head = request && request->method == "HEAD";
    std::string contentRange;
    // The value of Content-Length. Each branch below that replaces the reply or picks a part of
    // the file must set it again.
    size_t length = reply.body.size();

    if (!reply.file.empty()) {
        // A file that vanished since start-up is simply not found.
        const int fd = ::open(reply.file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // The open descriptor is examined rather than the path, so the size belongs to the very
        // file that is sent. A directory can be opened for reading too, hence the test for a
        // regular file.
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            log("cannot read %s", reply.file.c_str());
            reply = Reply::error(404, "no such file is published");
            length = reply.body.size();
        } else {
            // From here on out owns the descriptor. A path that does not send the file must close
            // it and put -1 back, because the code below tests out.file to choose between file and
            // body.
            out.file = fd;
            const size_t size = static_cast<size_t>(st.st_size);
            out.offset = 0;
            out.length = size;
            bool unsatisfiable = false;
            const std::string_view rangeHeader = request ? request->header("range") : "";
            std::optional<ByteRange> range =
                rangeHeader.empty() ? std::nullopt : parseRange(rangeHeader, size, unsatisfiable);
            if (unsatisfiable) {
                ::close(std::exchange(out.file, -1));
                reply = refusal(416);
                contentRange = "bytes */" + std::to_string(size);
                length = reply.body.size();
            } else {
                if (range) {
                    // For {500, 1500} of 2000 bytes the header reads "bytes 500-1999/2000"; its
                    // end is inclusive, hence the - 1.
                    reply.status = 206;
                    out.offset = static_cast<off_t>(range->first);
                    out.length = range->length;
                    contentRange = "bytes " + std::to_string(range->first) + "-" +
                                   std::to_string(range->first + range->length - 1) + "/" +
                                   std::to_string(size);
                }
                length = out.length;
            }
        }
    }
    // Without a request there is no telling where the next one would begin. This also keeps the
    // request->minorVersion test below away from a null pointer.
    if (!request) {
        keepAlive = false;
    }
    out.status = reply.status;
    out.close = !keepAlive;

    std::string& h = out.bytes;
    h.reserve(160 + (out.file < 0 ? reply.body.size() : 0));
    h += "HTTP/1.1 ";
    h += std::to_string(reply.status);
    h += ' ';
    h += statusText(reply.status);
    h += "\r\n";
    if (routed.allow) {
        h += "Allow: ";
        h += routed.allow;
        h += "\r\n";
    }
    // HTTP/1.1 keeps a connection open unless told otherwise; an HTTP/1.0 client only
    // when told so.
    if (!keepAlive) {
        h += "Connection: close\r\n";
    } else if (request->minorVersion == 0) {
        h += "Connection: keep-alive\r\n";
    }
    h += "Content-Length: ";
    h += std::to_string(length);
    h += "\r\n";
    if (!contentRange.empty()) {
        h += "Content-Range: ";
        h += contentRange;
        h += "\r\n";
    }
    h += "Content-Type: ";
    h += reply.contentType;
    h += "\r\n";
    if (keepAlive) {
        h += "Keep-Alive: ";
        h += keepAliveTerms;
        h += "\r\n";
    }
    h += "\r\n";
    // HEAD gets the headers a GET would get, Content-Length included, but no body; the file was
    // needed only for its size.
    if (head) {
        if (out.file >= 0) {
            ::close(std::exchange(out.file, -1));
        }
        out.length = 0;
    } else if (out.file < 0) {
        h += reply.body;
    }
    return out;
}

} // namespace server
