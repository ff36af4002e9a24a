// The content server's request handling as a client reaches it: the input is sent as it is,
// as the raw bytes of an HTTP request, to a server running in this process on the test
// content (server/tests/data/content-basic) with a store of its own. Request lines, paths,
// query strings, headers and form bodies all pass through the server's HTTP front and the
// endpoints; whatever comes, the server answers or closes and goes on serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/CatalogueLoader.h"
#include "server/Clock.h"
#include "server/ContentServer.h"
#include "server/RecordLog.h"
#include "server/Store.h"

namespace {

struct Running {
    std::optional<server::Catalogue> catalogue;
    server::Store store;
    server::SystemClock clock;
    server::SystemRandom random;
    std::unique_ptr<server::ContentServer> http;
    std::thread thread;
    int port = 0;
    std::string dir;
};
Running* g_server = nullptr;

// One exchange: the bytes out, the write side closed, the answer read until the server
// closes (or a second passes without a byte). False when the server could not be reached.
bool exchange(int port, const uint8_t* data, size_t size) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Closed with a reset: thousands of exchanges a second must not use up the local ports
    // in TIME_WAIT.
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break; // the server may close early on a bad request
        }
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 1000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_server = new Running();
    Running& r = *g_server;
    r.dir = (std::filesystem::temp_directory_path() /
             ("otogi-server-fuzz-" + std::to_string(getpid())))
                .string();
    std::filesystem::create_directories(r.dir);
    server::Diagnostics diagnostics;
    r.catalogue = server::loadCatalogue(OTOGI_SOURCE_DIR "/server/tests/data/content-basic",
                                        diagnostics);
    std::string error;
    if (!r.catalogue || !r.store.open(r.dir + "/store.db", error) ||
        !server::syncCatalogue(r.store, *r.catalogue, r.clock.now())) {
        std::abort();
    }
    r.http = std::make_unique<server::ContentServer>(
        server::ServerContext{*r.catalogue, r.store, r.clock, r.random});
    r.port = r.http->bind("127.0.0.1", 0);
    if (r.port <= 0) {
        std::abort();
    }
    r.thread = std::thread([&r] { r.http->listen(); });
    std::atexit([] {
        g_server->http->stop();
        g_server->thread.join();
        std::filesystem::remove_all(g_server->dir);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exchange(g_server->port, data, size);
    // The server must still answer a good request after any input (a passing failure to
    // connect is the machine's, so it is given a few tries).
    static const char kProbe[] = "GET /server/getTaleDataList.cgi?pid=1&tid=1&sam=0 HTTP/1.1\r\n"
                                 "Host: fuzz\r\nConnection: close\r\n\r\n";
    for (int attempt = 0;; ++attempt) {
        if (exchange(g_server->port, reinterpret_cast<const uint8_t*>(kProbe), sizeof kProbe - 1)) {
            break;
        }
        if (attempt == 20) {
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
