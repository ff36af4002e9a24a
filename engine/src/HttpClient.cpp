#include "engine/HttpClient.h"

#include "engine/CurlLibrary.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"

#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace engine {
namespace {

// What the worker needs of a request, copied on the sending thread: the worker never
// touches an HttpRequest, whose reference count is not atomic.
struct Job {
    uint64_t id = 0;
    HttpRequest::Type type = HttpRequest::Type::Get;
    std::string url;
    std::vector<uint8_t> body;
    std::vector<std::string> headers;
    double connectTimeout = 0;
    double totalTimeout = 0;
};

struct Result {
    bool succeeded = false;
    long statusCode = 0;
    std::vector<uint8_t> data;
    std::string error;
};

// Requests waiting for their callbacks, by id. Touched by senders and by the main thread
// only. Completions hold it by shared_ptr, so one still in the queue stays harmless even
// after the client is gone.
struct Pending {
    std::mutex mutex;
    std::unordered_map<uint64_t, Ptr<HttpRequest>> requests;
};

struct Transfer {
    const CurlFunctions& curl;
    Job job;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<uint8_t> data;
    char error[CURL_ERROR_SIZE] = {};

    explicit Transfer(const CurlFunctions& functions) : curl(functions) {}
    ~Transfer() {
        if (easy) {
            curl.easy_cleanup(easy);
        }
        curl.slist_free_all(headerList);
    }
};

const char* methodName(HttpRequest::Type type) {
    return type == HttpRequest::Type::Post ? "POST" : "GET";
}

long toMillis(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    // Capped far beyond any sensible limit so the conversion cannot overflow.
    return static_cast<long>(std::ceil(std::fmin(seconds, 1e9) * 1000));
}

size_t onData(char* bytes, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t n = size * count;
    transfer->data.insert(transfer->data.end(), bytes, bytes + n);
    return n;
}

// Runs on the main thread when the queue is drained.
void deliver(Pending& pending, uint64_t id, Result& result) {
    Ptr<HttpRequest> request;
    {
        std::lock_guard lock(pending.mutex);
        auto it = pending.requests.find(id);
        if (it == pending.requests.end()) {
            return; // abandoned by shutdown()
        }
        request = std::move(it->second);
        pending.requests.erase(it);
    }
    HttpResponse response;
    response.request = request;
    response.succeeded = result.succeeded;
    response.statusCode = result.statusCode;
    response.data = std::move(result.data);
    response.errorBuffer = std::move(result.error);
    if (!response.succeeded) {
        logWarning("HttpClient: %s %s failed: %s", methodName(request->type), request->url.c_str(),
            response.errorBuffer.c_str());
    }
    if (request->callback) {
        request->callback(response);
    }
}

void post(const std::shared_ptr<Pending>& pending, uint64_t id, Result result) {
    MainThreadQueue::instance().post(
        [pending, id, result = std::move(result)]() mutable { deliver(*pending, id, result); });
}

Result failure(std::string error) {
    Result result;
    result.error = std::move(error);
    return result;
}

} // namespace

struct HttpClient::Impl {
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();

    // Serialises send() against shutdown(), so no request slips in while the worker stops.
    std::mutex lifecycleMutex;
    uint64_t nextId = 1;
    std::thread worker;
    CURLM* multi = nullptr;
    const CurlFunctions* curl = nullptr; // set with the worker

    // Shared with the worker.
    std::mutex jobsMutex;
    std::vector<Job> jobs;
    bool stopping = false;

    void run();
    void start(Job job, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
    void finish(Transfer& transfer, CURLcode code);
};

void HttpClient::Impl::run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<Job> incoming;
        {
            std::lock_guard lock(jobsMutex);
            if (stopping) {
                break;
            }
            incoming.swap(jobs);
        }
        for (auto& job : incoming) {
            start(std::move(job), active);
        }
        int running = 0;
        curl->multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl->multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            auto it = active.find(easy);
            curl->multi_remove_handle(multi, easy);
            if (it != active.end()) {
                finish(*it->second, code);
                active.erase(it);
            }
        }
        // Returns when a transfer needs attention, a time-out of libcurl's is due, or
        // send()/shutdown() calls curl_multi_wakeup.
        curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, transfer] : active) {
        curl->multi_remove_handle(multi, easy);
    }
}

void HttpClient::Impl::start(Job job,
                             std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
    auto transfer = std::make_unique<Transfer>(*curl);
    transfer->job = std::move(job);
    const Job& j = transfer->job;
    CURL* easy = curl->easy_init();
    if (!easy) {
        post(pending, j.id, failure("cannot create a transfer"));
        return;
    }
    transfer->easy = easy;
    curl->easy_setopt(easy, CURLOPT_URL, j.url.c_str());
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, toMillis(j.connectTimeout));
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, toMillis(j.totalTimeout));
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (j.type == HttpRequest::Type::Post) {
        static const char empty[] = "";
        curl->easy_setopt(easy, CURLOPT_POST, 1L);
        curl->easy_setopt(easy, CURLOPT_POSTFIELDS,
                         j.body.empty() ? empty : reinterpret_cast<const char*>(j.body.data()));
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.body.size()));
    }
    for (const auto& header : j.headers) {
        curl_slist* extended = curl->slist_append(transfer->headerList, header.c_str());
        if (!extended) {
            post(pending, j.id, failure("out of memory for headers"));
            return;
        }
        transfer->headerList = extended;
    }
    if (transfer->headerList) {
        curl->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    }
    CURLMcode added = curl->multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        post(pending, j.id, failure(curl->multi_strerror(added)));
        return;
    }
    active.emplace(easy, std::move(transfer));
}

void HttpClient::Impl::finish(Transfer& transfer, CURLcode code) {
    Result result;
    curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &result.statusCode);
    curl_off_t declared = -1;
    curl->easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (code == CURLE_OK && declared >= 0 && static_cast<curl_off_t>(transfer.data.size()) != declared) {
        code = CURLE_PARTIAL_FILE; // libcurl says so itself; a body missing its end never passes
    }
    if (code != CURLE_OK) {
        // An answer that did not arrive whole is no answer: its status line must not make a
        // caller that checks for 200 read what came as the whole body.
        result.statusCode = 0;
    }
    result.succeeded = code == CURLE_OK && result.statusCode >= 200 && result.statusCode < 300;
    if (code != CURLE_OK) {
        result.error = transfer.error[0] && code != CURLE_PARTIAL_FILE ? transfer.error
                                                                        : curl->easy_strerror(code);
    } else if (!result.succeeded) {
        result.error = "HTTP " + std::to_string(result.statusCode);
    }
    result.data = std::move(transfer.data);
    post(pending, transfer.job.id, std::move(result));
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    // libcurl is opened by the first send(), not here: a start-up that sends nothing yet
    // does not load it. The worker posts to the queue until shutdown; constructing the
    // queue first makes it outlive this client when both are destroyed at exit.
    MainThreadQueue::instance();
}

HttpClient::~HttpClient() { shutdown(); }

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

void HttpClient::send(Ptr<HttpRequest> request) {
    if (!request) {
        log("HttpClient: send without a request");
        return;
    }
    Job job;
    job.type = request->type;
    job.url = request->url;
    job.body = request->body;
    job.headers = request->headers;
    job.connectTimeout = request->connectTimeout;
    job.totalTimeout = request->totalTimeout;

    Impl& impl = *impl_;
    std::lock_guard life(impl.lifecycleMutex);
    job.id = impl.nextId++;
    {
        std::lock_guard lock(impl.pending->mutex);
        impl.pending->requests.emplace(job.id, std::move(request));
    }
    if (!impl.worker.joinable()) {
        impl.curl = curlFunctions();
        if (!impl.curl) {
            const std::string why = curlLibrary().error();
            post(impl.pending, job.id, failure("libcurl cannot be loaded (" + why + ")"));
            return;
        }
        impl.multi = impl.curl->multi_init();
        if (!impl.multi) {
            post(impl.pending, job.id, failure("cannot start the HTTP worker"));
            return;
        }
        impl.worker = std::thread([&impl] { impl.run(); });
    }
    {
        std::lock_guard lock(impl.jobsMutex);
        impl.jobs.push_back(std::move(job));
    }
    impl.curl->multi_wakeup(impl.multi);
}

size_t HttpClient::pendingCount() const {
    std::lock_guard lock(impl_->pending->mutex);
    return impl_->pending->requests.size();
}

void HttpClient::shutdown() {
    Impl& impl = *impl_;
    std::unordered_map<uint64_t, Ptr<HttpRequest>> abandoned;
    {
        std::lock_guard life(impl.lifecycleMutex);
        if (impl.worker.joinable()) {
            {
                std::lock_guard lock(impl.jobsMutex);
                impl.stopping = true;
            }
            impl.curl->multi_wakeup(impl.multi);
            impl.worker.join();
            impl.curl->multi_cleanup(impl.multi);
            impl.multi = nullptr;
            std::lock_guard lock(impl.jobsMutex);
            impl.jobs.clear();
            impl.stopping = false;
        }
        std::lock_guard lock(impl.pending->mutex);
        abandoned.swap(impl.pending->requests);
    }
    // Released outside the locks: destroying a callback may destroy objects that send.
}

} // namespace engine
