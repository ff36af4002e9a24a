// How the server treats connections: a port is one server's alone, a kept-alive connection
// carries many requests, a stalled client is dropped without holding up the others, and
// the health check answers.

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "ServerTestSupport.h"

namespace {

using namespace servertest;

// One TCP connection to the server, kept open across requests.
class Connection {
public:
    explicit Connection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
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
        const size_t length =
            lengthAt == std::string::npos ? 0 : std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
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

class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<RunningServer>(testData() / "content-basic",
                                                 temp.path() / "store.db", clock, random);
        ASSERT_TRUE(server->ok()) << server->error();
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
    // Half a request, then nothing more, from many clients at once (fewer than the workers:
    // beyond them, clients wait their turn in the listen queue).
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

TEST_F(ConnectionsTest, TheHealthCheckAnswersOk) {
    HttpResult r = httpGet(server->port(), "/server/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok\n");
    EXPECT_EQ(httpPost(server->port(), "/server/health", "").status, 404);
}

} // namespace
