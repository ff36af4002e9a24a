// How the server treats connections: a port is one server's alone, a kept-alive connection
// carries many requests (also sent back to back), slow, stalled or idle clients cost no
// worker and are dropped at their deadlines without holding up the others, the number of
// connections is bounded, requests over the limits are refused and closed, and the health
// check answers.

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "ServerTestSupport.h"

namespace {

using namespace servertest;

// One TCP connection to the server, kept open across requests.
class Connection {
public:
    // receiveBuffer: a small one (set before connecting) makes a client that reads nothing
    // stall the server's writes sooner.
    explicit Connection(int port, int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ >= 0 && receiveBuffer > 0) {
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }

    bool sendText(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // One answer: its status (0 when the connection ended first) and body, read by its
    // Content-Length; waits at most `seconds`.
    std::pair<int, std::string> answer(int seconds = 10) {
        while (buffer_.find("\r\n\r\n") == std::string::npos) {
            if (!readMore(seconds)) {
                return {0, ""};
            }
        }
        const size_t end = buffer_.find("\r\n\r\n");
        std::string head = buffer_.substr(0, end);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const size_t lengthAt = head.find("content-length: ");
        const size_t length = lengthAt == std::string::npos
                                  ? 0
                                  : std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
        while (buffer_.size() < end + 4 + length) {
            if (!readMore(seconds)) {
                return {0, ""};
            }
        }
        const int status = std::atoi(buffer_.c_str() + 9);
        std::string body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        return {status, body};
    }

    // The whole head of the next answer (status line and headers), or empty.
    std::string head(int seconds = 10) {
        while (buffer_.find("\r\n\r\n") == std::string::npos) {
            if (!readMore(seconds)) {
                return "";
            }
        }
        const size_t end = buffer_.find("\r\n\r\n") + 4;
        std::string h = buffer_.substr(0, end);
        buffer_.erase(0, end);
        return h;
    }

    // Reads until the server ends the connection (or `seconds` pass without a byte);
    // returns the bytes read, and whether it ended.
    std::pair<size_t, bool> drain(int seconds) {
        size_t total = buffer_.size();
        buffer_.clear();
        char chunk[64 * 1024];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, seconds * 1000) <= 0) {
                return {total, false};
            }
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return {total, true};
            }
            total += static_cast<size_t>(n);
        }
    }

    void closeNow() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    // The next `length` bytes.
    std::string body(size_t length, int seconds = 10) {
        while (buffer_.size() < length) {
            if (!readMore(seconds)) {
                break;
            }
        }
        std::string b = buffer_.substr(0, length);
        buffer_.erase(0, b.size());
        return b;
    }

    int fd() const { return fd_; }

    // Whether the server closed the connection within `seconds`.
    bool closedWithin(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c;
                if (recv(fd_, &c, 1, 0) <= 0) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    bool readMore(int seconds) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, seconds * 1000) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
};

const char kStoryList[] = "GET /server/getTaleDataList.cgi?pid=1&tid=2&sam=0 HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\n\r\n";
const char kStoryListBody[] = "id|1\n1\nid|2\n1|1\nid|3\n0|0\nid|4\n1|0\n";

void shutdownWrite(Connection& c) {
    shutdown(c.fd(), SHUT_WR);
}

class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override { start(server::ContentServer::defaultLimits()); }

    void start(const server::ConnectionLimits& limits,
               const fs::path& content = testData() / "content-basic") {
        server.reset();
        server = std::make_unique<RunningServer>(content, temp.path() / "store.db", clock, random,
                                                 0, limits);
        ASSERT_TRUE(server->ok()) << server->error();
    }

    // Limits whose deadlines lie far beyond any test, so that what a test holds open stays
    // open while it checks that others are answered.
    static server::ConnectionLimits patientLimits() {
        server::ConnectionLimits l = server::ContentServer::defaultLimits();
        l.idle = l.stall = l.request = std::chrono::seconds(120);
        return l;
    }

    // A fresh client's story list request, answered.
    void expectAnswered(const char* what) {
        SCOPED_TRACE(what);
        Connection c(server->port());
        ASSERT_TRUE(c.ok());
        ASSERT_TRUE(c.sendText(kStoryList));
        auto [status, body] = c.answer(30);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(body, kStoryListBody);
    }

    TempDir temp;
    server::ManualClock clock{server::LocalTime{2024, 7, 5, 10, 0, 0}};
    ScriptedRandom random{{}};
    std::unique_ptr<RunningServer> server;
};

TEST_F(ConnectionsTest, APortIsOneServersAlone) {
    TempDir other;
    RunningServer second(testData() / "content-basic", other.path() / "store.db", clock, random,
                         server->port());
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.bindError(), "address in use");
    EXPECT_EQ(httpGet(server->port(), "/server/health").status, 200);
}

TEST_F(ConnectionsTest, AKeptAliveConnectionCarriesManyRequests) {
    Connection c(server->port());
    ASSERT_TRUE(c.ok());
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(c.sendText("GET /server/getTaleDataList.cgi?pid=1&tid=2&sam=0 HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\n\r\n"));
        auto [status, body] = c.answer();
        ASSERT_EQ(status, 200);
        EXPECT_EQ(body, "id|1\n1\nid|2\n1|1\nid|3\n0|0\nid|4\n1|0\n");
    }
}

TEST_F(ConnectionsTest, AStalledClientIsDroppedAndOthersAreServedMeanwhile) {
    // Half a request, then nothing more, from many clients at once.
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(stalled.back()->ok());
        ASSERT_TRUE(stalled.back()->sendText("GET /server/getData.cgi?id=slow HTTP/1.1\r\nHo"));
    }
    const auto before = std::chrono::steady_clock::now();
    HttpResult r = httpGet(server->port(), "/server/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(stalled.front()->closedWithin(server::ContentServer::kIoTimeoutSeconds + 5));
}

TEST_F(ConnectionsTest, HalfSentRequestsAndIdleConnectionsCostNoWorker) {
    // Far more than the workers: 300 clients each sending a part of a request and then
    // nothing, and 100 kept-alive connections idle after a request, all held open while
    // another client is answered, again and again.
    start(patientLimits());
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 300; ++i) {
        held.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(held.back()->ok());
        ASSERT_TRUE(held.back()->sendText(i % 2 ? "GET /server/getData.cgi?id=slow HTTP/1.1\r\nHo"
                                                : "POST /server/readTale.cgi HTTP/1.1\r\n"
                                                  "Content-Length: 100\r\n\r\nid=sl"));
    }
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(held.back()->sendText(kStoryList));
        ASSERT_EQ(held.back()->answer(30).first, 200);
    }
    Connection other(server->port());
    ASSERT_TRUE(other.ok());
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(other.sendText(kStoryList));
        auto [status, body] = other.answer(30);
        ASSERT_EQ(status, 200) << i;
        EXPECT_EQ(body, kStoryListBody);
    }
    expectAnswered("a new client");
    // They were all held the whole time: none was dropped to make the others fit.
    for (auto& c : held) {
        EXPECT_FALSE(c->closedWithin(0));
    }
    // An idle connection still serves its next request.
    ASSERT_TRUE(held.back()->sendText(kStoryList));
    EXPECT_EQ(held.back()->answer(30).first, 200);
}

TEST_F(ConnectionsTest, DeadlinesDropIdleAndTricklingClients) {
    server::ConnectionLimits limits = server::ContentServer::defaultLimits();
    limits.idle = std::chrono::seconds(1);
    limits.stall = std::chrono::seconds(2);
    limits.request = std::chrono::seconds(3);
    start(limits);
    Connection idle(server->port());
    ASSERT_TRUE(idle.sendText(kStoryList));
    ASSERT_EQ(idle.answer().first, 200);
    EXPECT_TRUE(idle.closedWithin(20));

    // A byte every half second never stalls for 2 s, but the whole request is late.
    Connection trickle(server->port());
    const std::string request = kStoryList;
    bool closed = false;
    for (size_t i = 0; i < request.size() - 1 && !closed; ++i) {
        closed = !trickle.sendText(request.substr(i, 1)) || trickle.closedWithin(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (i > 60) { // 30 s: far beyond the 3 s it may take
            break;
        }
    }
    EXPECT_TRUE(closed || trickle.closedWithin(20));
    expectAnswered("after the drops");
}

TEST_F(ConnectionsTest, AStalledReaderOfALargeFileIsDroppedWhileOthersAreServed) {
    const fs::path content = temp.path() / "content";
    ASSERT_TRUE(assembleContent({"content-basic"}, content));
    const size_t size = 64u << 20; // far more than the sockets' buffers hold
    {
        std::ofstream big(content / "stories/01_001/Story_01_001_01_Page.jpg", std::ios::binary);
        std::string block(1 << 20, 'x');
        for (size_t i = 0; i < size / block.size(); ++i) {
            big << block;
        }
    }
    server::ConnectionLimits limits = server::ContentServer::defaultLimits();
    limits.stall = std::chrono::seconds(1);
    start(limits, content);

    Connection reader(server->port(), 4096);
    ASSERT_TRUE(reader.sendText("GET /data/tale/1/1/720_1280/Story_01_001_01_Page.jpg HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\n\r\n"));
    // It takes nothing; meanwhile others are answered.
    expectAnswered("while the reader stalls");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const auto [received, ended] = reader.drain(20);
    EXPECT_TRUE(ended);
    EXPECT_LT(received, size);
    expectAnswered("after the drop");
}

TEST_F(ConnectionsTest, TheConnectionsAreBounded) {
    server::ConnectionLimits limits = patientLimits();
    limits.maxConnections = 4;
    start(limits);

    // At the bound with idle connections, one of them makes room (the one idle the
    // longest among those of the event thread that takes the new client).
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(idle.back()->sendText(kStoryList));
        ASSERT_EQ(idle.back()->answer(30).first, 200);
    }
    expectAnswered("at the bound, all idle");
    int closed = 0;
    for (auto& c : idle) {
        closed += c->closedWithin(1) ? 1 : 0;
    }
    EXPECT_EQ(closed, 1);
    idle.clear();

    // At the bound with requests in progress, a further client waits in the listen queue
    // until one of them ends.
    std::vector<std::unique_ptr<Connection>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(busy.back()->sendText("GET /server/health HTTP/1.1\r\nHo"));
    }
    Connection waiting(server->port());
    ASSERT_TRUE(waiting.sendText(kStoryList));
    EXPECT_EQ(waiting.answer(1).first, 0); // not answered while the bound is reached
    busy.front()->closeNow();
    auto [status, body] = waiting.answer(30);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, kStoryListBody);
}

TEST_F(ConnectionsTest, RequestsSentBackToBackAreAnsweredInTurn) {
    Connection c(server->port());
    std::string all;
    for (int i = 0; i < 5; ++i) {
        all += kStoryList;
        all += "POST /server/readTale.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Content-Length: 3\r\n\r\nx=1";
        all += "GET /server/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    ASSERT_TRUE(c.sendText(all)); // in one write
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.answer(), std::make_pair(200, std::string(kStoryListBody)));
        EXPECT_EQ(c.answer(), std::make_pair(400, std::string("parameter \"id\" is missing\n")));
        EXPECT_EQ(c.answer(), std::make_pair(200, std::string("ok\n")));
    }
    // Then one request in many pieces on the same connection.
    const std::string request = kStoryList;
    for (size_t i = 0; i < request.size(); i += 7) {
        ASSERT_TRUE(c.sendText(request.substr(i, 7)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(c.answer(), std::make_pair(200, std::string(kStoryListBody)));
}

TEST_F(ConnectionsTest, RequestsOverTheLimitsAreRefusedAndClosed) {
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::string fields = [] {
        std::string f;
        for (int i = 0; i < 150; ++i) {
            f += "X-Field-" + std::to_string(i) + ": y\r\n";
        }
        return f;
    }();
    const Case cases[] = {
        {"headers over 16 KiB", "GET /server/health HTTP/1.1\r\nX: " + std::string(17000, 'a'),
         431},
        {"too many header fields", "GET /server/health HTTP/1.1\r\n" + fields + "\r\n", 431},
        {"a request line over 8 KiB", "GET /server/health?" + std::string(9000, 'a'), 414},
        {"a body over 8 KiB, not sent yet",
         "POST /server/readTale.cgi HTTP/1.1\r\nContent-Length: 8193\r\n\r\n", 413},
        {"a chunked body",
         "POST /server/readTale.cgi HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"two lengths",
         "POST /server/readTale.cgi HTTP/1.1\r\nContent-Length: 1\r\n"
         "Content-Length: 2\r\n\r\nab",
         400},
        {"a length that is no number",
         "POST /server/readTale.cgi HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"a header line without a colon", "GET /server/health HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"a folded header line", "GET /server/health HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
        {"bare line feeds", "GET /server/health HTTP/1.1\nHost: x\n\n", 400},
        {"an unknown method", "BREW /server/health HTTP/1.1\r\n\r\n", 400},
        {"another protocol version", "GET /server/health HTTP/2.0\r\n\r\n", 400},
        {"no version", "GET /server/health\r\n\r\n", 400},
        {"a control character in a value", "GET /server/health HTTP/1.1\r\nA: b\x01c\r\n\r\n", 400},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Connection c(server->port());
        ASSERT_TRUE(c.sendText(k.request));
        auto [status, body] = c.answer();
        EXPECT_EQ(status, k.status);
        EXPECT_FALSE(body.empty());
        EXPECT_TRUE(c.closedWithin(10));
    }
    expectAnswered("after the refusals");
}

TEST_F(ConnectionsTest, AClientWaitingForContinueGetsItThenTheAnswer) {
    Connection c(server->port());
    ASSERT_TRUE(c.sendText("POST /server/readTale.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
    EXPECT_EQ(c.head(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(c.sendText("x=1"));
    EXPECT_EQ(c.answer(), std::make_pair(400, std::string("parameter \"id\" is missing\n")));
}

TEST_F(ConnectionsTest, ClientsClosingMidRequestLeaveTheServerServing) {
    for (int i = 0; i < 100; ++i) {
        Connection c(server->port());
        ASSERT_TRUE(c.sendText(i % 2 ? "GET /server/getTaleDataList.cgi?pid=1&tid=2 HTT"
                                     : "POST /server/readTale.cgi HTTP/1.1\r\n"
                                       "Content-Length: 50\r\n\r\nid=x"));
    } // each closes here
    // One that closes its sending side after a whole request is still answered.
    Connection halfClosed(server->port());
    ASSERT_TRUE(halfClosed.sendText(kStoryList));
    shutdownWrite(halfClosed);
    EXPECT_EQ(halfClosed.answer(), std::make_pair(200, std::string(kStoryListBody)));
    EXPECT_TRUE(halfClosed.closedWithin(10));
    expectAnswered("after the clients that left");
}

TEST_F(ConnectionsTest, HeadAndRangesOfAFile) {
    const std::string path = "/data/tale/1/1/Script/Story_01_001_01_Scr.dat"; // "0|3,1\n"
    struct Case {
        const char* range; // header line, or empty
        const char* head;
        std::string body;
    };
    const Case cases[] = {
        {"", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Type: text/plain; charset=utf-8\r\n",
         "0|3,1\n"},
        {"Range: bytes=0-2\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\nContent-Range: bytes 0-2/6\r\n",
         "0|3"},
        {"Range: bytes=2-\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\nContent-Range: bytes 2-5/6\r\n",
         "3,1\n"},
        {"Range: bytes=-2\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 2\r\nContent-Range: bytes 4-5/6\r\n",
         "1\n"},
        {"Range: bytes=3-100\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\nContent-Range: bytes 3-5/6\r\n",
         ",1\n"},
        {"Range: bytes=6-\r\n", "HTTP/1.1 416 Range Not Satisfiable\r\n",
         "the range lies outside the file\n"},
        // Not one range this server takes: the whole file.
        {"Range: bytes=0-1,3-4\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n", "0|3,1\n"},
        {"Range: lines=1-2\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n", "0|3,1\n"},
    };
    Connection c(server->port());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range);
        ASSERT_TRUE(
            c.sendText("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + k.range + "\r\n"));
        const std::string head = c.head();
        EXPECT_EQ(head.rfind(k.head, 0), 0u) << head;
        const size_t at = head.find("Content-Length: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(c.body(std::strtoul(head.c_str() + at + 16, nullptr, 10)), k.body);
    }
    // HEAD: the headers of GET, no body; the connection goes on.
    ASSERT_TRUE(c.sendText("HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(c.head(), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n"
                        "Keep-Alive: timeout=5, max=10000\r\n\r\n");
    ASSERT_TRUE(c.sendText(kStoryList));
    EXPECT_EQ(c.answer(), std::make_pair(200, std::string(kStoryListBody)));
}

TEST_F(ConnectionsTest, KeepAliveFollowsTheClientsVersionAndWish) {
    struct Case {
        const char* request;
        const char* connectionHeader; // in the answer, or "" for none
        bool staysOpen;
    };
    const Case cases[] = {
        {"GET /server/health HTTP/1.1\r\n\r\n", "", true},
        {"GET /server/health HTTP/1.1\r\nConnection: close\r\n\r\n", "Connection: close", false},
        {"GET /server/health HTTP/1.1\r\nConnection: Close\r\n\r\n", "Connection: close", false},
        {"GET /server/health HTTP/1.0\r\n\r\n", "Connection: close", false},
        {"GET /server/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "Connection: keep-alive",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        Connection c(server->port());
        ASSERT_TRUE(c.sendText(k.request));
        const std::string head = c.head();
        ASSERT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
        EXPECT_EQ(head.find("Connection:") == std::string::npos, *k.connectionHeader == 0) << head;
        if (*k.connectionHeader) {
            EXPECT_NE(head.find(k.connectionHeader), std::string::npos) << head;
        }
        EXPECT_EQ(head.find("Keep-Alive: timeout=5, max=10000") != std::string::npos, k.staysOpen)
            << head;
        EXPECT_EQ(c.body(3), "ok\n");
        EXPECT_EQ(c.closedWithin(1), !k.staysOpen);
    }
}

TEST_F(ConnectionsTest, TheHealthCheckAnswersOk) {
    HttpResult r = httpGet(server->port(), "/server/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok\n");
    EXPECT_EQ(httpPost(server->port(), "/server/health", "").status, 404);
}

} // namespace
