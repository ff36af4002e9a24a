/*
 * Maps HTTP requests to the endpoints that answer them. The front hands each request to route(),
 * which picks an endpoint by path and method; POST forms pass through form(), which parses the
 * body before calling the handler. route() may be told not to wait, and then returns nothing for
 * requests that need the store, so that they can be routed again when waiting is allowed. The
 * public methods pass straight on to the front, which shares one set of endpoints among its
 * threads.
 */
#include "server/ContentServer.h"

#include <mutex>
#include <optional>

#include "server/CatalogueEndpoint.h"
#include "server/FileEndpoint.h"
#include "server/HttpFront.h"
#include "server/InvitationEndpoint.h"
#include "server/Log.h"
#include "server/PlacementEndpoint.h"
#include "server/PurchaseEndpoint.h"
#include "server/ReadingEndpoint.h"
#include "server/RegistrationEndpoint.h"
#include "server/StoryListEndpoint.h"

namespace server {

namespace {

// The path without its leading slashes (the client's base URL ends in one and its paths
// begin with one); nothing when it does not start with a slash.
std::optional<std::string_view> routePath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return std::nullopt;
    }
    // A view into the request's path, valid only as long as the request. "//server/health" gives
    // "server/health", and "/" gives an empty view, which matches no route.
    std::string_view p = path;
    while (!p.empty() && p.front() == '/') {
        p.remove_prefix(1);
    }
    return p;
}

// Splits "A/B/REST" (A and B not empty and free of slashes, REST not empty).
bool splitTwo(std::string_view p, std::string_view& a, std::string_view& b,
              std::string_view& rest) {
    // "12/3/pages/1.png" gives "12", "3" and "pages/1.png": only the first two slashes split, and
    // the rest may hold more. "12//x" and "12/3/" are turned down for an empty part. The outputs
    // are set only on success.
    const size_t first = p.find('/');
    if (first == 0 || first == std::string_view::npos) {
        return false;
    }
    const size_t second = p.find('/', first + 1);
    if (second == first + 1 || second == std::string_view::npos || second + 1 == p.size()) {
        return false;
    }
    a = p.substr(0, first);
    b = p.substr(first + 1, second - first - 1);
    rest = p.substr(second + 1);
    return true;
}

RoutedReply wrongMethod(const char* allowed) {
    return RoutedReply{Reply::error(405, std::string("use ") + allowed), allowed};
}

} // namespace

struct ContentServer::Impl {
    // The access stream is not owned and has to outlive the server. When it is null, the front
    // gets an empty AccessLog and no lines are written.
    Impl(ServerContext c, std::ostream* a, const ConnectionLimits& limits)
        : context(c), catalogue(context), storyList(context), reading(context), files(context),
          registration(context), invitation(context), purchase(context), placement(context),
          access(a),
          front(
              [this](const HttpRequest& r, bool mayWait) { return route(r, mayWait); }, limits,
              a ? AccessLog([this](const std::string& method, const std::string& path, int status) {
                  // The path only: queries and bodies carry device ids.
                  std::lock_guard lock(accessMutex);
                  *access << method << ' ' << path << ' ' << status << '\n' << std::flush;
              })
                : AccessLog()) {
        // The records are loaded before the constructor returns, and so before a caller can bind
        // or listen.
        catalogue.loadRecords();
    }

    // An empty result is not a refusal: it means the request needs the store and mayWait was
    // false. Unknown paths get a 404 reply instead.
    std::optional<RoutedReply> route(const HttpRequest& request, bool mayWait);
    RoutedReply form(const HttpRequest& request, Reply (Impl::*handler)(const Params&));

    // These wrappers give the endpoints' methods one common signature, so that the table in
    // route() can hold them as member pointers.
    Reply registration2(const Params& p) { return registration.registration(p); }
    Reply overwrite(const Params& p) { return registration.overwrite(p); }
    Reply invite(const Params& p) { return invitation.handle(p); }
    Reply purchaseSeal(const Params& p) { return purchase.handle(p); }
    Reply placeSeals(const Params& p) { return placement.handle(p); }
    Reply readTale(const Params& p) { return reading.handle(p); }

    // Members are built in the order declared here, and the endpoints are built from this member,
    // so it has to come before them.
    ServerContext context;
    CatalogueEndpoint catalogue;
    StoryListEndpoint storyList;
    ReadingEndpoint reading;
    FileEndpoint files;
    RegistrationEndpoint registration;
    InvitationEndpoint invitation;
    PurchaseEndpoint purchase;
    PlacementEndpoint placement;
    std::ostream* access;
    std::mutex accessMutex; // access lines come from the worker threads
    // Declared last, so it is built after everything its callback uses and destroyed before it.
    // Moving it up would let requests meet endpoints that are already gone.
    HttpFront front;
};

RoutedReply ContentServer::Impl::form(const HttpRequest& request,
                                      Reply (Impl::*handler)(const Params&)) {
    if (request.method != "POST") {
        return wrongMethod("POST");
    }
    // The account endpoints take forms in the body, never in the URL (it carries a
    // password).
    std::optional<Params> params = Params::fromForm(request.body);
    // A body that cannot be parsed ends in a 400 here, and the handler is not called.
    if (!params) {
        return RoutedReply{Reply::error(400, "the body is not a URL-encoded form")};
    }
    return RoutedReply{(this->*handler)(*params)};
}

// What needs only the catalogue in memory (the story list, the files, refusals) is
// answered whatever mayWait says; what uses the store only with mayWait.
std::optional<RoutedReply> ContentServer::Impl::route(const HttpRequest& request, bool mayWait) {
    // HEAD takes the same routes as GET. Methods other than these and POST are answered like an
    // unknown path.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const std::optional<std::string_view> found = routePath(request.path);
    if (!found || (!get && !post)) {
        return RoutedReply{refusal(404)};
    }
    const std::string_view p = *found;
    if (p == "server/getData.cgi") {
        // The method is checked before mayWait, so a wrong method is refused at once and does not
        // have to wait its turn.
        if (!get) {
            return wrongMethod("GET");
        }
        if (!mayWait) {
            return std::nullopt;
        }
        return RoutedReply{catalogue.handle(Params::fromQuery(request.query))};
    }
    if (p == "server/getTaleDataList.cgi") {
        // Needs no mayWait check, as the list is made from memory.
        return get ? RoutedReply{storyList.handle(Params::fromQuery(request.query))}
                   : wrongMethod("GET");
    }
    static const std::pair<std::string_view, Reply (Impl::*)(const Params&)> kForms[] = {
        {"server/readTale.cgi", &Impl::readTale},
        {"server/userRegist2.cgi", &Impl::registration2},
        {"server/userOverwrite.cgi", &Impl::overwrite},
        {"server/invitation.cgi", &Impl::invite},
        {"server/purchaseSeal.cgi", &Impl::purchaseSeal},
        {"server/registSeal.cgi", &Impl::placeSeals},
    };
    for (const auto& [path, handler] : kForms) {
        if (p == path) {
            // Only a POST reaches the store. A GET on a form path goes on to form(), which answers
            // 405 without waiting.
            if (post && !mayWait) {
                return std::nullopt;
            }
            return form(request, handler);
        }
    }
    if (get && p == "server/health") {
        // The health check asks the store itself, so it has to wait like the other store requests.
        if (!mayWait) {
            return std::nullopt;
        }
        return RoutedReply{context.store.isAvailable()
                               ? Reply::ok("ok\n")
                               : Reply::error(503, "the store does not answer")};
    }
    std::string_view a;
    std::string_view b;
    std::string_view rest;
    // The prefix is ten characters long, and comparing it first keeps substr(10) within the path.
    // A path that splitTwo() turns down falls through to the 404 at the end.
    if (get && p.substr(0, 10) == "data/tale/" && splitTwo(p.substr(10), a, b, rest)) {
        return RoutedReply{files.story(a, b, std::string(rest))};
    }
    if (get && p.substr(0, 10) == "data/seal/") {
        const std::string_view s = p.substr(10);
        const size_t slash = s.find('/');
        // Exactly two parts, neither empty: "5/a.png" is accepted, while "5/", "/a.png" and
        // "5/a/b.png" end in the 404.
        if (slash != 0 && slash != std::string_view::npos && slash + 1 < s.size() &&
            s.find('/', slash + 1) == std::string_view::npos) {
            return RoutedReply{files.sticker(s.substr(0, slash), s.substr(slash + 1))};
        }
    }
    return RoutedReply{refusal(404)};
}

// Returned by value, so a caller can adjust single limits and pass the result to the constructor.
ConnectionLimits ContentServer::defaultLimits() {
    ConnectionLimits l;
    l.maxConnections = kMaxConnections;
    l.workers = kWorkerThreads;
    l.eventThreads = kEventThreads;
    l.maxBody = kMaxBodyBytes;
    l.keepAliveRequests = kKeepAliveRequests;
    l.idle = std::chrono::seconds(kKeepAliveSeconds);
    l.stall = std::chrono::seconds(kIoTimeoutSeconds);
    l.request = std::chrono::seconds(kRequestSeconds);
    return l;
}

ContentServer::ContentServer(ServerContext context, std::ostream* access,
                             const ConnectionLimits& limits)
    : impl_(std::make_unique<Impl>(context, access, limits)) {}

// Stops the front while impl_ is still whole, before its members are destroyed.
ContentServer::~ContentServer() {
    stop();
}

int ContentServer::bind(const std::string& host, int port) {
    return impl_->front.bind(host, port);
}

const std::string& ContentServer::bindError() const {
    return impl_->front.bindError();
}

bool ContentServer::listen() {
    return impl_->front.run();
}

void ContentServer::stop() {
    impl_->front.stop();
}

} // namespace server
