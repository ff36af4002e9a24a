/*
 * Cuts HTTP/1.x requests out of a growing input buffer and answers questions about their headers.
 * RequestReader::read is called again as bytes arrive; it looks for the end of the head, has
 * parseHead check and split it once, and keeps the result in head_ until the whole body is there.
 * headBytes_, bodyBytes_ and scanned_ carry the progress between calls and return to zero after a
 * complete request, so the caller must drop the consumed bytes before asking for the next one.
 */
#include "server/HttpRequest.h"
#include "server/Request.h"

#include <cstring>

namespace server {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether a comma-separated header value ("keep-alive, Upgrade") holds the token.
bool hasToken(std::string_view value, std::string_view token) {
    size_t start = 0;
    // The <= gives an empty value, or the end after a trailing comma, one last empty item; start
    // then becomes size + 1 and ends the loop.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        std::string_view item = value.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
            item.remove_prefix(1);
        }
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
            item.remove_suffix(1);
        }
        if (equalsIgnoringCase(item, token)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // strchr also finds the terminating NUL of the list, so a NUL byte has to be ruled out
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Percent escapes decoded; a broken escape stays as it is (it then names nothing).
std::string decodePath(std::string_view text) { return percentDecoded(text, false); }

// The methods HTTP knows; others are malformed requests. Of these the server answers GET,
// HEAD and POST; the rest find no route.
bool isKnownMethod(std::string_view m) {
    static const char* const kMethods[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                           "CONNECT", "OPTIONS", "TRACE", "PATCH"};
    for (const char* known : kMethods) {
        // Compared with case, so "get" is not a known method.
        if (m == known) {
            return true;
        }
    }
    return false;
}

} // namespace

// Names are compared as they are, which works because parseHead stores them in small letters;
// lowerName must be in small letters too. The first of several equal headers wins. An absent
// header and an empty one look the same here; hasHeader tells them apart.
std::string_view HttpRequest::header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

bool HttpRequest::hasHeader(std::string_view lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) {
            return true;
        }
    }
    return false;
}

// Without a Connection header an HTTP/1.1 request gives true and an HTTP/1.0 request false.
bool HttpRequest::wantsKeepAlive() const {
    const std::string_view connection = header("connection");
    if (minorVersion == 0) {
        return hasToken(connection, "keep-alive");
    }
    return !hasToken(connection, "close");
}

bool HttpRequest::expectsContinue() const {
    return minorVersion == 1 && equalsIgnoringCase(header("expect"), "100-continue");
}

// The input must begin at the first byte of the same request on each call, since the stored
// positions are offsets into it. HeadReady hands out a copy of the head with no body, again on
// each call until the body is complete.
RequestReader::Result RequestReader::read(std::string_view input, HttpRequest& request) {
    Result r;
    // Zero means the head has not been found yet; a found head is at least four bytes long, so the
    // two cannot be confused.
    if (headBytes_ == 0) {
        // Searched from where the last search stopped: a client sending a byte at a time
        // costs a few bytes of work per byte, not the whole head again.
        const size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
        // Nothing past the limit is searched, so a blank line beyond it counts as not found and
        // leads to the 431 below.
        const size_t limit = std::min(input.size(), kMaxHeaderBytes);
        const void* found =
            from < limit ? memmem(input.data() + from, limit - from, "\r\n\r\n", 4) : nullptr;
        // A line ended by a bare line feed is not HTTP/1.1 framing: refused at once, not
        // left waiting for a blank line that will never come.
        const char* const begin = input.data();
        // The check stops at the blank line, so line feeds in a body that arrived with the head
        // are not judged.
        const char* end = found ? static_cast<const char*>(found) : begin + limit;
        for (const char* p = begin + std::min(from, limit); p < end;) {
            const char* lf =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                break;
            }
            // lf[-1] looks into the whole buffer, so a carriage return is seen even if it lies
            // just before the point where this scan began.
            if (lf == begin || lf[-1] != '\r') {
                r.state = State::Refused;
                r.status = 400;
                return r;
            }
            p = lf + 1;
        }
        if (!found) {
            // The next search steps back three bytes from here, so a blank line split by two reads
            // into "\r\n\r" and "\n" is still found.
            scanned_ = limit;
            // Refused as soon as a limit is passed, not when the client chooses to stop.
            const size_t lineEnd = input.substr(0, limit).find("\r\n");
            // Without a line end, all the input so far belongs to the request line. This is tested
            // before the header limit, so an overlong first line gives 414, not 431.
            if (lineEnd == std::string_view::npos ? input.size() > kMaxRequestLine
                                                  : lineEnd > kMaxRequestLine) {
                r.state = State::Refused;
                r.status = 414;
                return r;
            }
            if (input.size() >= kMaxHeaderBytes) {
                r.state = State::Refused;
                r.status = 431;
            }
            return r;
        }
        headBytes_ = static_cast<size_t>(static_cast<const char*>(found) - input.data()) + 4;
        // The final CRLF is left off: every line passed on ends in CRLF, and no empty line remains
        // for parseHead to refuse as a field.
        Result head = parseHead(input.substr(0, headBytes_ - 2), head_);
        if (head.state == State::Refused) {
            // parseHead sets bodyBytes_ only when it accepts the head, so these two are all there
            // is to undo.
            headBytes_ = 0;
            scanned_ = 0;
            return head;
        }
    }
    // With a head of 120 bytes and Content-Length 30, 140 bytes of input give HeadReady; 170 give
    // Complete with 150 consumed, and the other 20 belong to the next request.
    if (input.size() < headBytes_ + bodyBytes_) {
        request = head_;
        r.state = State::HeadReady;
        return r;
    }
    request = std::move(head_);
    // A moved-from request has no defined content, so the next one starts from a fresh value.
    head_ = HttpRequest();
    request.body.assign(input.substr(headBytes_, bodyBytes_));
    r.state = State::Complete;
    r.consumed = headBytes_ + bodyBytes_;
    headBytes_ = 0;
    bodyBytes_ = 0;
    scanned_ = 0;
    return r;
}

// head: the request line and the header lines, each ended by CRLF.
RequestReader::Result RequestReader::parseHead(std::string_view head, HttpRequest& request) {
    Result refused;
    refused.state = State::Refused;
    refused.status = 400;
    request = HttpRequest();

    size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    if (line.size() > kMaxRequestLine) {
        refused.status = 414;
        return refused;
    }
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    // A method, a target and a version need two spaces; with only one, both searches find the same
    // position.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
        return refused;
    }
    request.method.assign(line.substr(0, firstSpace));
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    if (!isKnownMethod(request.method) || target.empty()) {
        return refused;
    }
    // The target reaches from the first space to the last, so in "GET /a b HTTP/1.1" it is "/a b"
    // and is refused here.
    for (char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return refused;
        }
    }
    if (version == "HTTP/1.1") {
        request.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        request.minorVersion = 0;
    } else {
        return refused;
    }
    request.target.assign(target);
    // A fragment is the client's own business (none should send one): it is no part of
    // the path or the query.
    const std::string_view resource = target.substr(0, target.find('#'));
    const size_t question = resource.find('?');
    // The query is split off before decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?c=1" gives the path "/a?b" and the query "c=1". The query itself is kept undecoded.
    request.path = decodePath(resource.substr(0, question));
    if (question != std::string_view::npos) {
        request.query.assign(resource.substr(question + 1));
    }

    bool haveLength = false;
    size_t length = 0;
    size_t start = lineEnd + 2;
    while (start < head.size()) {
        lineEnd = head.find("\r\n", start);
        const std::string_view field = head.substr(start, lineEnd - start);
        start = lineEnd + 2;
        // Tested before the field is added, so exactly kMaxHeaderFields fields are accepted and
        // one more is refused.
        if (request.headers.size() == kMaxHeaderFields) {
            refused.status = 431;
            return refused;
        }
        const size_t colon = field.find(':');
        if (colon == 0 || colon == std::string_view::npos) {
            return refused; // also a folded line (it starts with a space)
        }
        std::string name(field.substr(0, colon));
        for (char& c : name) {
            // A space is no token character, so "Host : x" is refused as well.
            if (!isTokenChar(c)) {
                return refused;
            }
            c = lower(c);
        }
        std::string_view value = field.substr(colon + 1);
        for (char c : value) {
            // The cast keeps bytes from 0x80 up, which are negative where char is signed, from
            // counting as control characters.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
                return refused;
            }
        }
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        if (name == "content-length") {
            size_t n = 0;
            if (!parseCount(value, n)) {
                return refused;
            }
            // A repeated Content-Length is accepted if it gives the same number; two different
            // ones would leave the end of the body in doubt.
            if (haveLength && n != length) {
                return refused;
            }
            haveLength = true;
            length = n;
        } else if (name == "transfer-encoding") {
            // The end of a body is known here only from Content-Length, so a request with any
            // transfer coding is refused.
            refused.status = 411;
            return refused;
        }
        request.headers.emplace_back(std::move(name), std::string(value));
    }
    // Decided from the head alone, before any of the body is waited for.
    if (length > maxBody_) {
        refused.status = 413;
        return refused;
    }
    bodyBytes_ = length;
    Result ok;
    ok.state = State::HeadReady;
    return ok;
}

} // namespace server
