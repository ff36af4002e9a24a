#include "server/ContentServer.h"

#include <atomic>
#include <chrono>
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
};

ContentServer::ContentServer(ServerContext context, std::ostream* access)
    : impl_(std::make_unique<Impl>(context)) {
    httplib::Server& http = impl_->http;
    Impl& impl = *impl_;
    http.set_payload_max_length(kMaxBodyBytes);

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
    if (port == 0) {
        return impl_->http.bind_to_any_port(host);
    }
    return impl_->http.bind_to_port(host, port) ? port : -1;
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
