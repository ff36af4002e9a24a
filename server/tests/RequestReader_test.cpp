// The front's reading of requests: whole requests in any pieces, the parts the endpoints
// see, and the refusals of what does not fit the framing or the limits.

#include <gtest/gtest.h>

#include <string>

#include "server/HttpRequest.h"

namespace {

using server::HttpRequest;
using server::RequestReader;

// Feeds the bytes in pieces of `step` (the input growing as on a connection, each call with
// a fresh request to fill) and returns the last result.
RequestReader::Result feed(const std::string& bytes, size_t step, HttpRequest& request) {
    // One reader serves the whole loop, so whatever it remembers between calls is put to the test
    // along with the parsing. Its body limit of 8 * 1024 = 8192 bytes is what the tests of 8192
    // and 8193 byte bodies below rely on.
    RequestReader reader(8 * 1024);
    RequestReader::Result r;
    // Each pass hands over the whole prefix again, not just the new piece. Clamping to
    // bytes.size() is what ends the loop: 10 bytes in steps of 3 give ends of 3, 6, 9 and 10,
    // while an unclamped 12 would never equal the size. A step of 0 would not advance, so callers
    // pass at least 1.
    for (size_t end = std::min(step, bytes.size());; end = std::min(end + step, bytes.size())) {
        request = HttpRequest();
        r = reader.read(std::string_view(bytes).substr(0, end), request);
        // Stops at the first final answer, which may come before all bytes are fed; an input that
        // stays unfinished returns its last state once the bytes run out.
        if (r.state == RequestReader::State::Complete || r.state == RequestReader::State::Refused ||
            end == bytes.size()) {
            return r;
        }
    }
}

TEST(RequestReader, ReadsWholeRequestsInAnyPieces) {
    struct Case {
        std::string bytes;
        const char* method;
        const char* path;
        const char* query;
        int minor;
        const char* body;
        bool keepAlive;
    };
    // The expected values fix several rules: the path is percent-decoded but the query stays raw,
    // a malformed escape such as %zz or a cut-off %2 is kept as written, and a fragment is
    // dropped. HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes unless told to
    // keep it, and close wins when both are listed.
    const Case cases[] = {
        {"GET //server/getData.cgi?id=a%20b&lud=0 HTTP/1.1\r\nHost: x\r\n\r\n", "GET",
         "//server/getData.cgi", "id=a%20b&lud=0", 1, "", true},
        {"POST /server/readTale.cgi HTTP/1.1\r\ncontent-LENGTH:  5 \r\nConnection: "
         "close\r\n\r\nid=ab",
         "POST", "/server/readTale.cgi", "", 1, "id=ab", false},
        {"GET /data/tale/1/1/720_1280/thumb%2Epng HTTP/1.0\r\n\r\n", "GET",
         "/data/tale/1/1/720_1280/thumb.png", "", 0, "", false},
        {"GET /a%zz%2?x=1#frag HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET", "/a%zz%2", "x=1",
         0, "", true},
        {"HEAD /server/health HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", "HEAD",
         "/server/health", "", 1, "", false},
        // Without Content-Length a request has no body (it is not awaited).
        {"POST /server/readTale.cgi HTTP/1.1\r\n\r\n", "POST", "/server/readTale.cgi", "", 1, "",
         true},
    };
    for (const Case& k : cases) {
        // Steps of 1 and 3 split the input inside header names, line ends and bodies, and the
        // outcome must match that of the single piece.
        for (size_t step : {k.bytes.size(), size_t(1), size_t(3)}) {
            SCOPED_TRACE(k.bytes + " in pieces of " + std::to_string(step));
            HttpRequest r;
            RequestReader::Result result = feed(k.bytes, step, r);
            ASSERT_EQ(result.state, RequestReader::State::Complete);
            // Each case is exactly one request, so this also shows that the reader did not report
            // completion before the last byte.
            EXPECT_EQ(result.consumed, k.bytes.size());
            EXPECT_EQ(r.method, k.method);
            EXPECT_EQ(r.path, k.path);
            EXPECT_EQ(r.query, k.query);
            EXPECT_EQ(r.minorVersion, k.minor);
            EXPECT_EQ(r.body, k.body);
            EXPECT_EQ(r.wantsKeepAlive(), k.keepAlive);
        }
    }
}

TEST(RequestReader, TakesOneRequestAtATimeAndStartsOverAfterIt) {
    const std::string one = "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz";
    const std::string two = "GET /b HTTP/1.1\r\n\r\n";
    std::string input = one + two;
    RequestReader reader(8 * 1024);
    HttpRequest r;
    RequestReader::Result result = reader.read(input, r);
    ASSERT_EQ(result.state, RequestReader::State::Complete);
    // The count covers head and body: 18 + 19 + 2 bytes of head and 3 of body make 42, which
    // leaves the second request untouched.
    EXPECT_EQ(result.consumed, one.size());
    EXPECT_EQ(r.body, "xyz");
    // Dropping the consumed bytes is the caller's part; the next read expects its request at the
    // start of the input.
    input.erase(0, result.consumed);
    result = reader.read(input, r);
    ASSERT_EQ(result.state, RequestReader::State::Complete);
    EXPECT_EQ(r.path, "/b");
    // The same request object is filled twice, so the "xyz" of the first must not survive into a
    // request without a body.
    EXPECT_TRUE(r.body.empty());
}

TEST(RequestReader, AHeadWithoutItsBodyIsReadyForContinue) {
    RequestReader reader(8 * 1024);
    HttpRequest r;
    const std::string head =
        "POST /a HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\n";
    RequestReader::Result result = reader.read(head, r);
    ASSERT_EQ(result.state, RequestReader::State::HeadReady);
    EXPECT_TRUE(r.expectsContinue());
    // Two of the four body bytes change nothing: the state stays HeadReady until the body is
    // whole.
    result = reader.read(head + "ab", r);
    EXPECT_EQ(result.state, RequestReader::State::HeadReady);
    // A fresh object gets the final read, so the path has to be filled in again although the head
    // was already complete in earlier calls.
    HttpRequest whole;
    result = reader.read(head + "abcd", whole);
    ASSERT_EQ(result.state, RequestReader::State::Complete);
    EXPECT_EQ(whole.path, "/a");
    EXPECT_EQ(whole.body, "abcd");
}

TEST(RequestReader, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // The status tells the kinds of refusal apart: 414 for the request line, 431 for the headers,
    // 413 for the body, 411 for a chunked body, and 400 for broken syntax. The NUL case passes its
    // length, 21, because a string built from the bare literal would end at the NUL.
    const Case cases[] = {
        {"a request line over its limit, before it ends", "GET /" + std::string(9000, 'a'), 414},
        {"a request line over its limit", "GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n",
         414},
        {"headers over their limit, before they end",
         "GET / HTTP/1.1\r\nX: " + std::string(16 * 1024, 'a'), 431},
        {"a body over the limit", "POST / HTTP/1.1\r\nContent-Length: 8193\r\n\r\n", 413},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"lengths that differ", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         400},
        {"a length with a sign", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", 400},
        {"a length too long to be one",
         "POST / HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n", 400},
        {"an empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"a lower-case method", "get / HTTP/1.1\r\n\r\n", 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"no target", "GET HTTP/1.1\r\n\r\n", 400},
        {"HTTP/1.2", "GET / HTTP/1.2\r\n\r\n", 400},
        {"a space in a header name", "GET / HTTP/1.1\r\nA b: c\r\n\r\n", 400},
        {"an empty header name", "GET / HTTP/1.1\r\n: c\r\n\r\n", 400},
        {"a bare line feed in a header", "GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n", 400},
        {"a bare line feed, before the head ends", "GET / HTTP/1.1\n", 400},
        {"a carriage return in a value", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", 400},
        {"a NUL in the target", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 21), 400},
    };
    for (const Case& k : cases) {
        // Fed byte by byte, a refusal may come well before the end, yet it must carry the same
        // status as when everything arrives at once.
        for (size_t step : {k.bytes.size(), size_t(1)}) {
            SCOPED_TRACE(std::string(k.what) + " in pieces of " + std::to_string(step));
            HttpRequest r;
            RequestReader::Result result = feed(k.bytes, step, r);
            EXPECT_EQ(result.state, RequestReader::State::Refused);
            EXPECT_EQ(result.status, k.status);
        }
    }
}

TEST(RequestReader, AcceptsTheLimitsThemselves) {
    HttpRequest r;
    std::string fields;
    // Builds exactly the permitted number of fields, with distinct names; the request with "Y: z"
    // added is then one over and gets 431.
    for (size_t i = 0; i < RequestReader::kMaxHeaderFields; ++i) {
        fields += "X" + std::to_string(i) + ": y\r\n";
    }
    EXPECT_EQ(feed("GET / HTTP/1.1\r\n" + fields + "\r\n", 4096, r).state,
              RequestReader::State::Complete);
    EXPECT_EQ(feed("GET / HTTP/1.1\r\n" + fields + "Y: z\r\n\r\n", 4096, r).status, 431);
    const std::string body(8 * 1024, 'b');
    EXPECT_EQ(feed("POST / HTTP/1.1\r\nContent-Length: 8192\r\n\r\n" + body, 4096, r).state,
              RequestReader::State::Complete);
    // The 14 is what surrounds the filler: "GET " is 4, the leading slash 1 and " HTTP/1.1" 9. The
    // line end is not counted.
    const std::string target = "/" + std::string(RequestReader::kMaxRequestLine - 14, 'a');
    const std::string line = "GET " + target + " HTTP/1.1";
    // Guards that sum: if the line were shorter than the limit, the check after it would pass
    // without testing the boundary.
    ASSERT_EQ(line.size(), RequestReader::kMaxRequestLine);
    EXPECT_EQ(feed(line + "\r\n\r\n", 4096, r).state, RequestReader::State::Complete);
}

} // namespace
