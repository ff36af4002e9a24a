#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace otogi::test {

// A cpp-httplib server on 127.0.0.1 (a free port) that takes form POSTs: it records each
// request's path (leading slashes folded into one) and raw body, and answers from a table
// of paths with a status and a body. Paths not in the table answer 404.
class LoopbackFormServer {
public:
    struct Request {
        std::string path;
        std::string body;                               // as sent
        std::multimap<std::string, std::string> fields; // as the server decoded the form
    };

    LoopbackFormServer() {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.path;
            while (path.size() > 1 && path[0] == '/' && path[1] == '/') {
                path.erase(0, 1);
            }
            Request r{path, req.body, {}};
            httplib::detail::parse_query_text(req.body, r.fields);
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(r);
            auto it = replies_.find(path);
            if (it == replies_.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "text/plain; charset=utf-8");
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackFormServer() {
        server_.stop();
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    void reply(const std::string& path, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[path] = {status, body};
    }
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> replies_;
    std::vector<Request> requests_;
};

} // namespace otogi::test
