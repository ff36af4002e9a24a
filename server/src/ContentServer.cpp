#include "server/ContentServer.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "server/CatalogueEndpoint.h"
#include "server/FileEndpoint.h"
#include "server/InvitationEndpoint.h"
#include "server/Log.h"
#include "server/PlacementEndpoint.h"
#include "server/PurchaseEndpoint.h"
#include "server/ReadingEndpoint.h"
#include "server/RegistrationEndpoint.h"
#include "server/StoryListEndpoint.h"

namespace server {

namespace {

const char* reasonFor(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "request body too large";
    case 414:
        return "request line too long";
    default:
        return status >= 500 ? "server error" : "request refused";
    }
}

void send(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    if (reply.file.empty()) {
        res.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    // Streamed from the file; a file that vanished since start-up is simply not found.
    auto in = std::make_shared<std::ifstream>(reply.file, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(reply.file, ec);
    if (!*in || ec) {
        log("cannot read %s", reply.file.c_str());
        Reply missing = Reply::error(404, "no such file is published");
        res.status = missing.status;
        res.set_content(missing.body, missing.contentType.c_str());
        return;
    }
    res.set_content_provider(
        static_cast<size_t>(size), reply.contentType.c_str(),
        [in](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            in->clear();
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            const std::streamsize got = in->gcount();
            return got > 0 && sink.write(buffer, static_cast<size_t>(got));
        });
}

// The workers that serve connections: a fixed number of threads, and a bounded line of
// accepted connections waiting for one. When the line is full the accepting thread waits
// too, so further clients wait in the system's listen queue instead of growing the process.
// A connection holds a worker while it is being read or answered, and a stalled one only
// until the time-out; enough workers keep a handful of stalled clients from holding up the
// rest.
class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(size_t threads, size_t maxWaiting) : maxWaiting_(maxWaiting) {
        for (size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~WorkerPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override {
        std::unique_lock lock(mutex_);
        roomFreed_.wait(lock, [this] { return shutdown_ || jobs_.size() < maxWaiting_; });
        if (shutdown_) {
            return;
        }
        jobs_.push_back(std::move(job));
        jobReady_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (shutdown_) {
                return;
            }
            shutdown_ = true;
        }
        jobReady_.notify_all();
        roomFreed_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                jobReady_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
                // Connections already accepted are still served at shutdown: each one is
                // quick to end, since the server stops reading from them.
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                roomFreed_.notify_one();
            }
            job();
        }
    }

    const size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable roomFreed_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool shutdown_ = false;
};

Params queryParams(const httplib::Request& req) {
    std::multimap<std::string, std::string> values(req.params.begin(), req.params.end());
    return Params(std::move(values));
}

} // namespace

struct ContentServer::Impl {
    explicit Impl(ServerContext c)
        : context(c), catalogue(context), storyList(context), reading(context), files(context),
          registration(context), invitation(context), purchase(context), placement(context) {}

    ServerContext context;
    CatalogueEndpoint catalogue;
    StoryListEndpoint storyList;
    ReadingEndpoint reading;
    FileEndpoint files;
    RegistrationEndpoint registration;
    InvitationEndpoint invitation;
    PurchaseEndpoint purchase;
    PlacementEndpoint placement;
    httplib::Server http;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> listening{false};
    std::mutex accessMutex; // access lines come from the worker threads
    std::string bindError;
};

ContentServer::ContentServer(ServerContext context, std::ostream* access)
    : impl_(std::make_unique<Impl>(context)) {
    httplib::Server& http = impl_->http;
    Impl& impl = *impl_;
    http.set_payload_max_length(kMaxBodyBytes);
    // Without SO_REUSEPORT (which the HTTP library sets by default) a second process cannot
    // listen on the same port and take half of the connections unnoticed.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An answer is written in pieces (status line and headers, then the body): held back
    // for the client's delayed acknowledgement, each request on a kept-alive connection
    // would wait some 40 ms.
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_read_timeout(kIoTimeoutSeconds, 0);
    http.set_write_timeout(kIoTimeoutSeconds, 0);
    http.new_task_queue = [] { return new WorkerPool(kWorkerThreads, kMaxWaitingConnections); };

    const auto onlyPost = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST");
        send(Reply::error(405, "use POST"), res);
    };
    const auto onlyGet = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "GET");
        send(Reply::error(405, "use GET"), res);
    };

    http.Get(R"(/+server/getData\.cgi)",
             [&impl](const httplib::Request& req, httplib::Response& res) {
                 send(impl.catalogue.handle(queryParams(req)), res);
             });
    http.Post(R"(/+server/getData\.cgi)", onlyGet);

    http.Get(R"(/+server/getTaleDataList\.cgi)",
             [&impl](const httplib::Request& req, httplib::Response& res) {
                 send(impl.storyList.handle(queryParams(req)), res);
             });
    http.Post(R"(/+server/getTaleDataList\.cgi)", onlyGet);

    http.Post(R"(/+server/readTale\.cgi)",
              [&impl](const httplib::Request& req, httplib::Response& res) {
                  std::optional<Params> form = Params::fromForm(req.body);
                  send(form ? impl.reading.handle(*form)
                            : Reply::error(400, "the body is not a URL-encoded form"),
                       res);
              });
    http.Get(R"(/+server/readTale\.cgi)", onlyPost);

    // The account endpoints: forms in the body, never in the URL (it carries a password).
    const auto formRoute = [&http, onlyPost](const char* path, auto handler) {
        http.Post(path, [handler](const httplib::Request& req, httplib::Response& res) {
            std::optional<Params> form = Params::fromForm(req.body);
            send(form ? handler(*form) : Reply::error(400, "the body is not a URL-encoded form"),
                 res);
        });
        http.Get(path, onlyPost);
    };
    formRoute(R"(/+server/userRegist2\.cgi)",
              [&impl](const Params& p) { return impl.registration.registration(p); });
    formRoute(R"(/+server/userOverwrite\.cgi)",
              [&impl](const Params& p) { return impl.registration.overwrite(p); });
    formRoute(R"(/+server/invitation\.cgi)",
              [&impl](const Params& p) { return impl.invitation.handle(p); });
    formRoute(R"(/+server/purchaseSeal\.cgi)",
              [&impl](const Params& p) { return impl.purchase.handle(p); });
    formRoute(R"(/+server/registSeal\.cgi)",
              [&impl](const Params& p) { return impl.placement.handle(p); });
    http.Get(R"(/+server/health)", [&impl](const httplib::Request&, httplib::Response& res) {
        send(impl.context.store.isAvailable() ? Reply::ok("ok\n")
                                              : Reply::error(503, "the store does not answer"),
             res);
    });

    http.Get(R"(/+data/tale/([^/]+)/([^/]+)/(.+))", [&impl](const httplib::Request& req,
                                                            httplib::Response& res) {
        send(impl.files.story(req.matches[1].str(), req.matches[2].str(), req.matches[3].str()),
             res);
    });
    http.Get(R"(/+data/seal/([^/]+)/([^/]+))",
             [&impl](const httplib::Request& req, httplib::Response& res) {
                 send(impl.files.sticker(req.matches[1].str(), req.matches[2].str()), res);
             });

    // Refusals made by the HTTP layer itself (no route, body too large) get a reason too.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            res.set_content(std::string(reasonFor(res.status)) + "\n", Reply::kText);
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            log("request %s %s failed unexpectedly", req.method.c_str(), req.path.c_str());
            send(Reply::error(500, "server error"), res);
        });
    if (access) {
        http.set_logger([access, &impl](const httplib::Request& req, const httplib::Response& res) {
            // The path only: queries and bodies carry device ids.
            std::lock_guard lock(impl.accessMutex);
            *access << req.method << ' ' << req.path << ' ' << res.status << '\n' << std::flush;
        });
    }
}

ContentServer::~ContentServer() {
    stop();
}

int ContentServer::bind(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? impl_->http.bind_to_any_port(host)
                                : (impl_->http.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        const int cause = errno;
        impl_->bindError = cause == EADDRINUSE      ? "address in use"
                           : cause == EACCES        ? "permission denied (a port below 1024?)"
                           : cause == EADDRNOTAVAIL ? "no such address on this machine"
                           : cause != 0             ? std::strerror(cause)
                                                    : "the address cannot be resolved";
    }
    return bound;
}

const std::string& ContentServer::bindError() const {
    return impl_->bindError;
}

bool ContentServer::listen() {
    impl_->listening = true;
    if (impl_->stopRequested) {
        impl_->listening = false;
        return true;
    }
    bool ok = impl_->http.listen_after_bind();
    impl_->listening = false;
    return ok;
}

void ContentServer::stop() {
    impl_->stopRequested = true;
    // listen() may be on its way in: wait until it serves (or gave up), so the stop holds.
    while (impl_->listening && !impl_->http.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_->http.stop();
}

} // namespace server
