#pragma once

// What the server tests share: a temporary directory, content directories assembled from
// layers of the test data, a running server on a free loopback port with an injected
// clock, and a raw HTTP client that sends exactly the bytes it is given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/CatalogueLoader.h"
#include "server/Clock.h"
#include "server/ContentServer.h"
#include "server/RecordLog.h"
#include "server/Store.h"

namespace servertest {

namespace fs = std::filesystem;

inline fs::path testData() {
    return fs::path(OTOGI_TEST_DATA_DIR);
}

// A directory removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "otogi-server-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies the layers (directories under the test data) into target, later layers
// overwriting earlier ones file by file.
inline bool assembleContent(const std::vector<std::string>& layers, const fs::path& target) {
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    for (const std::string& layer : layers) {
        fs::copy(testData() / layer, target,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return false;
        }
    }
    return true;
}

// Hands out the numbers it was given, then counts up from the last one.
class ScriptedRandom : public server::RandomSource {
public:
    explicit ScriptedRandom(std::vector<uint64_t> values) : values_(std::move(values)) {}
    uint64_t next() override {
        if (index_ < values_.size()) {
            return values_[index_++];
        }
        return values_.empty() ? index_++ : values_.back() + (index_++ - values_.size() + 1);
    }

private:
    std::vector<uint64_t> values_;
    size_t index_ = 0;
};

// A server on a free loopback port, serving one content directory from one store file,
// on a clock the test sets.
class RunningServer {
public:
    // port 0: a free one.
    RunningServer(const fs::path& content, const fs::path& storeFile, server::Clock& clock,
                  server::RandomSource& random, int port = 0,
                  const server::ConnectionLimits& limits = server::ContentServer::defaultLimits()) {
        server::Diagnostics d;
        catalogue_ = server::loadCatalogue(content, d);
        if (!catalogue_) {
            for (const std::string& e : d.errors) {
                error_ += e + "\n";
            }
            return;
        }
        std::string storeError;
        if (!store_.open(storeFile.string(), storeError)) {
            error_ = "store: " + storeError;
            return;
        }
        if (!server::syncCatalogue(store_, *catalogue_, clock.now())) {
            error_ = "the catalogue could not be recorded";
            return;
        }
        http_ = std::make_unique<server::ContentServer>(
            server::ServerContext{*catalogue_, store_, clock, random}, nullptr, limits);
        port_ = http_->bind("127.0.0.1", port);
        if (port_ <= 0) {
            bindError_ = http_->bindError();
            error_ = "cannot bind: " + bindError_;
            return;
        }
        thread_ = std::thread([this] { http_->listen(); });
    }
    ~RunningServer() {
        if (http_) {
            http_->stop();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const std::string& bindError() const { return bindError_; }
    const server::Catalogue& catalogue() const { return *catalogue_; }

private:
    std::optional<server::Catalogue> catalogue_;
    server::Store store_;
    std::unique_ptr<server::ContentServer> http_;
    std::thread thread_;
    int port_ = -1;
    std::string error_;
    std::string bindError_;
};

struct HttpResult {
    int status = 0;                             // 0: no answer
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Sends the bytes as they are and reads the answer until the server closes.
inline HttpResult httpRaw(int port, const std::string& request) {
    HttpResult result;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return result;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return result;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break; // the server may refuse before reading everything (a body too large)
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[8192];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);

    size_t headEnd = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
        return result;
    }
    result.status = std::atoi(answer.c_str() + 9);
    size_t lineStart = answer.find("\r\n") + 2;
    while (lineStart < headEnd) {
        size_t lineEnd = answer.find("\r\n", lineStart);
        std::string line = answer.substr(lineStart, lineEnd - lineStart);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            result.headers[name] =
                valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        }
        lineStart = lineEnd + 2;
    }
    result.body = answer.substr(headEnd + 4);
    return result;
}

inline std::string requestText(const std::string& method, const std::string& target,
                               const std::string& body = {},
                               const std::vector<std::string>& headers = {}) {
    std::string r = method + " " + target +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Connection: close\r\n";
    for (const std::string& h : headers) {
        r += h + "\r\n";
    }
    if (method == "POST") {
        r += "Content-Type: application/x-www-form-urlencoded\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return r + "\r\n" + body;
}

inline HttpResult httpGet(int port, const std::string& target) {
    return httpRaw(port, requestText("GET", target));
}

inline HttpResult httpPost(int port, const std::string& target, const std::string& body) {
    return httpRaw(port, requestText("POST", target, body));
}

} // namespace servertest
