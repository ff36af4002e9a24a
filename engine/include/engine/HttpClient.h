#pragma once

#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct HttpResponse;

// One HTTP exchange. Fill it in, hand it to HttpClient::send, and do not change it until its
// callback has run: the client copies what it sends, but hands this same object back.
class HttpRequest : public Ref {
public:
    enum class Type { Get, Post };

    Type type = Type::Get;
    std::string url;                  // http:// or https:// only; redirects are not followed
    std::vector<uint8_t> body;        // sent with Post
    std::vector<std::string> headers; // "Name: value" lines
    std::string tag;                  // free for the caller; comes back with the response
    std::function<void(const HttpResponse&)> callback; // runs on the main thread
    // Seconds; zero or less leaves the limit to libcurl (300 s to connect, no total limit).
    double connectTimeout = 30;
    double totalTimeout = 60;
};

struct HttpResponse {
    Ptr<HttpRequest> request;
    // The transfer finished and the status is 2xx.
    bool succeeded = false;
    // The HTTP status of a whole answer; 0 when no answer came or it did not come whole (the
    // connection lost, or closed before the declared length, or a time-out mid-body).
    long statusCode = 0;
    // The body as received, also for error statuses (counted bytes).
    std::vector<uint8_t> data;
    // Why it failed: libcurl's message, or "HTTP <status>" for a non-2xx answer; empty on
    // success.
    std::string errorBuffer;
};

// Asynchronous HTTP(S). One worker thread, started on the first request, runs every
// transfer at once; each completion is posted to MainThreadQueue, so callbacks run on the
// main thread when it drains the queue (every frame, in the Director). TLS peers and host
// names are always verified.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    static HttpClient& instance();

    // Queues the request and returns at once; thread-safe. Every request sent gets exactly
    // one callback, unless shutdown() comes first.
    void send(Ptr<HttpRequest> request);

    // Main thread only. Stops the worker, abandoning transfers in flight: no callback of a
    // request sent before runs afterwards, not even one already waiting in the queue. The
    // next send starts a new worker.
    void shutdown();

    // Requests sent whose callbacks have not run yet; thread-safe.
    size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
