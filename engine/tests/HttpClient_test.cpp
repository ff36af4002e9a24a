/*
 * Runs the shared HttpClient against an httplib server on a loopback port, which the fixture
 * starts and stops around each test. A test sends a request and then pumps MainThreadQueue on its
 * own thread, since responses reach their callbacks through that queue. Client and queue are
 * singletons, so the fixture clears the queue before and after a test and shuts the client down
 * ahead of the server. Handlers that must wait share a mutex and condition variable with the
 * fixture, which wakes them at teardown.
 */
#include "engine/HttpClient.h"

#include "engine/MainThreadQueue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::MainThreadQueue;
using engine::Ptr;
using namespace std::chrono_literals;

namespace {

// The /together handler holds its answers until this many requests have arrived, and the test
// sends exactly as many. With fewer, the handlers would wait out their 5 seconds and answer
// "alone".
constexpr int kTogether = 4;

// A body that code treating data as text would damage: it starts with zeros, holds each byte value
// from 0 to 255 and ends in "end" after a long run of zeros. It comes to 7 + 256 + 100000 + 3 =
// 100266 bytes.
std::string binaryBody() {
    std::string bytes("\0\0head\0", 7);
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes + std::string(100000, '\0') + "end";
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// A port nothing listens on: bound once to learn a free number, then closed.
// A loopback port that refuses connections: bound but never listening, and held for the
// object's lifetime, so that no other process (tests run in parallel) can take it meanwhile.
class ClosedPort {
public:
    // Port 0 lets the system choose a free port, and getsockname reads back which one it was. If
    // either call fails, port_ stays -1, which the test rejects before building a URL. No listen
    // call follows, so a connection attempt is refused.
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = -1;
};

// Drains the queue as the Director would each frame until done() holds or a few seconds of
// real time pass.
bool drainUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        MainThreadQueue::instance().drain();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
}

// Waits, without draining, until something has been posted to the queue.
bool waitForQueued() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (MainThreadQueue::instance().empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadQueue::instance().clear();
        server_.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(binaryBody(), "application/octet-stream");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("X-Otogi") != "yes") {
                res.status = 400;
                return;
            }
            res.set_content(req.body, "application/octet-stream");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // Declares the whole length, sends half of it and drops the connection.
        server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // A provider that returns false stops the transfer, so the client has 500 of the 1000
            // promised bytes when the connection ends.
            res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write(std::string(500, 'x').data(), 500);
                return false;
            });
        });
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // The 20 seconds outlast the 10 of drainUntil, so in the timeout test the client's own
            // limit has to end the request. TearDown sets the flag, which spares the handler the
            // rest of the wait.
            cv_.wait_for(lock, 20s, [this] { return releaseStalled_; });
            res.set_content("late", "text/plain");
        });
        // Answers only once all of them have arrived, so they must be in flight together.
        server_.Get(R"(/together/(\d+))", [this](const httplib::Request& req,
                                                 httplib::Response& res) {
            std::unique_lock lock(mutex_);
            ++arrived_;
            cv_.notify_all();
            // wait_for returns the predicate's final value: true once the fourth request is in,
            // false if 5 seconds pass first. A client sending one request at a time would get
            // "alone 0" where the test expects "together 0".
            bool all = cv_.wait_for(lock, 5s, [this] { return arrived_ >= kTogether; });
            res.set_content((all ? "together " : "alone ") + req.matches[1].str(), "text/plain");
        });
        // Binding happens on this thread, so port_ is set before the server thread starts and
        // before a test builds a URL. If it fails, the ASSERT leaves SetUp with no thread started,
        // hence the joinable() check in TearDown.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    void TearDown() override {
        // The order matters: the client first, then the stalled handlers, then the server. Joining
        // the server thread while a handler still sleeps in /stall could take up to 20 seconds.
        HttpClient::instance().shutdown();
        {
            // The flag changes under the mutex so that a handler between testing it and going to
            // sleep cannot miss the notification.
            std::lock_guard lock(mutex_);
            releaseStalled_ = true;
        }
        cv_.notify_all();
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        MainThreadQueue::instance().clear();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    Ptr<HttpRequest> request(const std::string& path) {
        Ptr<HttpRequest> r = adopt(new HttpRequest);
        r->url = url(path);
        return r;
    }

    // Sends and drains until the callback has run.
    std::optional<HttpResponse> fetch(Ptr<HttpRequest> r) {
        std::optional<HttpResponse> response;
        int calls = 0;
        r->callback = [&](const HttpResponse& got) {
            ++calls;
            response = got;
        };
        HttpClient::instance().send(r);
        drainUntil([&] { return calls > 0; });
        // A second delivery would show up within a few more drains.
        for (int i = 0; i < 5; ++i) {
            MainThreadQueue::instance().drain();
        }
        EXPECT_LE(calls, 1) << "callback ran more than once";
        if (response) {
            // The request outlives this frame, its callback must not: it refers to locals.
            response->request->callback = nullptr;
        }
        return response;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    // Guards releaseStalled_ and arrived_. cv_ serves both conditions, so it is signalled with
    // notify_all: a single wake-up could go to a handler waiting for the other one.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool releaseStalled_ = false;
    int arrived_ = 0;
};

TEST_F(HttpClientTest, GetReturnsBinaryBody) {
    auto r = request("/binary");
    auto response = fetch(r);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->succeeded);
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(response->data, bytesOf(binaryBody()));
    EXPECT_EQ(response->errorBuffer, "");
    EXPECT_EQ(response->request, r);
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    // The explicit length keeps the zero bytes in the string, and 0xff is not valid UTF-8, so a
    // body handled as text would come back changed.
    const std::vector<std::string> bodies = {std::string("a\0b\0\xff{json}", 10), ""};
    for (const auto& body : bodies) {
        SCOPED_TRACE("body of " + std::to_string(body.size()) + " bytes");
        auto r = request("/echo");
        r->type = HttpRequest::Type::Post;
        r->body = bytesOf(body);
        r->headers = {"X-Otogi: yes", "Content-Type: application/octet-stream"};
        auto response = fetch(r);
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->succeeded) << response->errorBuffer;
        EXPECT_EQ(response->statusCode, 200);
        EXPECT_EQ(response->data, bytesOf(body));
    }
}

// A 404 is a complete answer: status and body are kept for the caller, and succeeded and the error
// text mark the failure. A body that was cut off reports status 0 instead.
TEST_F(HttpClientTest, ErrorStatusFailsButKeepsTheBody) {
    auto response = fetch(request("/missing"));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 404);
    EXPECT_EQ(response->data, bytesOf("no such page"));
    EXPECT_NE(response->errorBuffer, "");
}

TEST_F(HttpClientTest, ABodyShorterThanDeclaredIsAFailedRequestWithoutItsStatus) {
    auto response = fetch(request("/cut"));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    // The status line said 200; a caller checking for 200 must not take half a body.
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_NE(response->errorBuffer, "");
}

TEST_F(HttpClientTest, TotalTimeoutEndsAStalledRequest) {
    auto r = request("/stall");
    r->totalTimeout = 1;
    auto response = fetch(r);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_NE(response->errorBuffer.find("timed out"), std::string::npos) << response->errorBuffer;
}

TEST_F(HttpClientTest, RefusedConnectionFails) {
    ClosedPort closed;
    const int port = closed.port();
    ASSERT_GT(port, 0);
    Ptr<HttpRequest> r = adopt(new HttpRequest);
    r->url = "http://127.0.0.1:" + std::to_string(port) + "/binary";
    auto response = fetch(r);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_NE(response->errorBuffer, "");
    EXPECT_TRUE(response->data.empty());
}

// A URL that cannot be fetched is reported like other failures, by a callback with status 0, no
// data and an error text. libcurl can read file URLs itself, so that case checks that no local
// content is handed over.
TEST_F(HttpClientTest, UnusableUrlsFailThroughTheCallback) {
    for (const std::string& bad :
         {std::string(""), std::string("file:///etc/hostname"), std::string("not a url")}) {
        SCOPED_TRACE(bad);
        Ptr<HttpRequest> r = adopt(new HttpRequest);
        r->url = bad;
        auto response = fetch(r);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->succeeded);
        EXPECT_EQ(response->statusCode, 0);
        EXPECT_TRUE(response->data.empty());
        EXPECT_NE(response->errorBuffer, "");
    }
}

TEST_F(HttpClientTest, CallbackRunsOnTheMainThreadOnlyWhenDrained) {
    bool ran = false;
    std::thread::id ranOn;
    auto r = request("/binary");
    r->callback = [&](const HttpResponse&) {
        ran = true;
        ranOn = std::this_thread::get_id();
    };
    HttpClient::instance().send(r);
    ASSERT_TRUE(waitForQueued());
    EXPECT_FALSE(ran) << "callback ran before the queue was drained";
    MainThreadQueue::instance().drain();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(HttpClientTest, ManyRequestsInFlightAtOnceEachCarryItsTag) {
    std::map<std::string, std::string> bodyByTag;
    std::map<std::string, Ptr<HttpRequest>> sent;
    for (int i = 0; i < kTogether; ++i) {
        auto r = request("/together/" + std::to_string(i));
        r->tag = "page-" + std::to_string(i);
        // Callbacks run in the drainUntil below, on this thread and after the loop has filled
        // sent, so the maps need no lock. The lambda captures by reference and must not use r or
        // i, which are gone by then.
        r->callback = [&](const HttpResponse& response) {
            EXPECT_TRUE(response.succeeded) << response.errorBuffer;
            EXPECT_EQ(sent[response.request->tag], response.request);
            bodyByTag[response.request->tag] =
                std::string(response.data.begin(), response.data.end());
        };
        sent[r->tag] = r;
        HttpClient::instance().send(r);
    }
    ASSERT_TRUE(drainUntil([&] { return bodyByTag.size() == kTogether; }));
    for (int i = 0; i < kTogether; ++i) {
        EXPECT_EQ(bodyByTag["page-" + std::to_string(i)], "together " + std::to_string(i));
    }
}

TEST_F(HttpClientTest, SendingFromAnotherThread) {
    int calls = 0;
    auto r = request("/binary");
    r->callback = [&](const HttpResponse& response) {
        ++calls;
        EXPECT_TRUE(response.succeeded);
    };
    std::thread([r]() mutable { HttpClient::instance().send(std::move(r)); }).join();
    ASSERT_TRUE(drainUntil([&] { return calls == 1; }));
}

TEST_F(HttpClientTest, ShutdownAbandonsPendingCallbacksAndTheClientRestarts) {
    int calls = 0;
    auto stalled = request("/stall");
    auto done = request("/binary");
    stalled->callback = [&](const HttpResponse&) { ++calls; };
    done->callback = [&](const HttpResponse&) { ++calls; };
    // The /stall handler is released in TearDown or after 20 seconds, so the response that reaches
    // the queue is the one for /binary. Shutdown is thus tested with one finished and one
    // unfinished request.
    HttpClient::instance().send(stalled);
    HttpClient::instance().send(done);
    ASSERT_TRUE(waitForQueued()); // the completed one waits in the queue

    HttpClient::instance().shutdown();
    for (int i = 0; i < 5; ++i) {
        MainThreadQueue::instance().drain();
    }
    EXPECT_EQ(calls, 0);
    // The client holds on to nothing it was given.
    EXPECT_EQ(stalled->referenceCount(), 1);
    EXPECT_EQ(done->referenceCount(), 1);

    // The next send starts a new worker; a callback may send the next request itself.
    std::string second;
    auto first = request("/binary");
    first->callback = [&](const HttpResponse& response) {
        // This Ptr goes out of scope when the callback returns, so the client must hold its own
        // reference until the answer is delivered. The inner lambda writes to second in the test's
        // frame, which outlives both callbacks.
        auto next = request("/missing");
        next->callback = [&](const HttpResponse& nextResponse) {
            second = std::string(nextResponse.data.begin(), nextResponse.data.end());
        };
        HttpClient::instance().send(next);
    };
    HttpClient::instance().send(first);
    ASSERT_TRUE(drainUntil([&] { return !second.empty(); }));
    EXPECT_EQ(second, "no such page");
}

} // namespace
