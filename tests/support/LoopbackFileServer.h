#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Director.h"

namespace otogi::test {

// A cpp-httplib server on 127.0.0.1 (a free port) answering GETs from a table of paths
// (leading slashes folded into one, query included) and recording every path asked for.
// Paths not in the table answer 404. A path may be given a fault instead of its answer:
// a 500, a body cut short after half its declared length, or an answer held back.
class LoopbackFileServer {
public:
    enum class Fault {
        None,
        Status500, // "500 Internal Server Error" with a small body
        CutShort,  // declares the whole length, sends half, closes the connection
        Slow,      // waits `delay` seconds (while the server runs) before answering
    };

    LoopbackFileServer() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.path;
            while (path.size() > 1 && path[0] == '/' && path[1] == '/') {
                path.erase(0, 1);
            }
            if (!req.params.empty()) {
                std::string query;
                for (const auto& [key, value] : req.params) {
                    query += (query.empty() ? "?" : "&") + key + "=" + value;
                }
                path += query;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            requests_.push_back(path);
            if (auto status = statuses_.find(path); status != statuses_.end()) {
                res.status = status->second;
                res.set_content("refused", "text/plain");
                return;
            }
            auto it = files_.find(path);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            const std::string body = it->second;
            auto fault = faults_.find(path);
            const Fault kind = fault == faults_.end() ? Fault::None : fault->second;
            switch (kind) {
            case Fault::None:
                break;
            case Fault::Status500:
                res.status = 500;
                res.set_content("server error", "text/plain");
                return;
            case Fault::CutShort:
                res.set_content_provider(body.size(), "application/octet-stream",
                                         [body](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(body.data(), body.size() / 2);
                                             return false; // the connection is dropped
                                         });
                return;
            case Fault::Slow: {
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(int(delay_ * 1000));
                lock.unlock();
                while (std::chrono::steady_clock::now() < until && server_.is_running()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                break;
            }
            }
            res.set_content(body, "application/octet-stream");
        });
        // One request per connection, so stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackFileServer() {
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The base URL as the build's setting has it (ending in "/").
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    void put(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = body;
    }
    void setFault(const std::string& path, Fault fault, double delay = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_[path] = fault;
        delay_ = delay;
    }
    void clearFaults() {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_.clear();
    }
    // Stops answering at once (connections in progress are dropped); the destructor
    // copes with a server already stopped.
    void stop() { server_.stop(); }
    // The path answers this status (with a short text body) until remove().
    void putStatus(const std::string& path, int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_[path] = status;
    }
    void remove(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.erase(path);
        files_.erase(path);
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    void clearRequests() {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, Fault> faults_;
    double delay_ = 0;
    std::map<std::string, int> statuses_;
    std::vector<std::string> requests_;
};

// Steps the director until done() holds or 20 s of real time have passed; true when it held.
// The bound only keeps a broken run from hanging the suite.
inline bool stepUntil(const std::function<bool()>& done,
                      const std::function<void()>& eachFrame = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        engine::Director::instance().step(1);
        if (eachFrame) {
            eachFrame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace otogi::test
