// A quick load loop for the content server's transport (not a benchmark of record: that
// lives in bench/). C connections, each one kept alive, send PATH again and again for S
// seconds, one request at a time; prints requests per second and p50/p99 latency.
//   quick_rps PORT CONNECTIONS SECONDS PATH
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures a server on the loopback address with one thread per connection. main builds the
// request once and shares it read-only; each thread loops in run(), filling a Result of its own,
// so no lock is needed. The results are merged only after every thread is joined. connectTo hands
// back a connected socket that the caller must close, or -1.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// micros gets one entry for each request counted in done; failed requests add to errors and leave
// no latency.
struct Result {
    long done = 0;
    long errors = 0;
    std::vector<double> micros;
};

// The deadline is checked only between requests, so one begun before end is still finished and
// counted.
void run(int port, const std::string& request, Clock::time_point end, Result& r) {
    int fd = connectTo(port);
    std::string buf;
    char chunk[65536];
    while (Clock::now() < end) {
        if (fd < 0) {
            // Reconnecting happens before t0 is taken, so its cost lowers the request rate but
            // stays out of the latencies.
            fd = connectTo(port);
            if (fd < 0) {
                ++r.errors;
                continue;
            }
        }
        const auto t0 = Clock::now();
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole process.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            ++r.errors;
            close(fd);
            fd = -1;
            continue;
        }
        buf.clear();
        size_t need = std::string::npos;
        bool ok = true;
        for (;;) {
            if (need == std::string::npos) {
                size_t h = buf.find("\r\n\r\n");
                if (h != std::string::npos) {
                    size_t at = buf.find("Content-Length: ");
                    // Total bytes to wait for: headers, the blank line's 4 bytes, then the body.
                    // 16 is the length of "Content-Length: ". With h = 60 and a length of 5, need
                    // is 69. If the header is absent, at is npos, not below h, and the body counts
                    // as empty.
                    need = h + 4 + (at < h ? std::strtoul(buf.c_str() + at + 16, nullptr, 10) : 0);
                }
            }
            if (need != std::string::npos && buf.size() >= need) {
                break;
            }
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            // Zero means the peer closed before the whole response came, which counts as an error
            // too.
            if (n <= 0) {
                ok = false;
                break;
            }
            buf.append(chunk, size_t(n));
        }
        if (!ok || buf.compare(0, 12, "HTTP/1.1 200") != 0) {
            ++r.errors;
            close(fd);
            fd = -1;
            continue;
        }
        // An announced close is no error: the request still counts, and the next pass opens a new
        // connection.
        if (buf.find("Connection: close") != std::string::npos) {
            close(fd);
            fd = -1;
        }
        r.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ++r.done;
    }
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: quick_rps PORT CONNECTIONS SECONDS PATH\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int connections = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const std::string request =
        std::string("GET ") + argv[4] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Sized before any thread starts and not resized after, because the threads hold references to
    // its elements.
    std::vector<Result> results(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back(run, port, std::cref(request), end, std::ref(results[size_t(i)]));
    }
    for (auto& t : threads) {
        t.join();
    }
    // Taken after the joins, so it includes requests that ran past end, matching what done counts.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long done = 0;
    long errors = 0;
    std::vector<double> all;
    for (auto& r : results) {
        done += r.done;
        errors += r.errors;
        all.insert(all.end(), r.micros.begin(), r.micros.end());
    }
    std::sort(all.begin(), all.end());
    // Needs all sorted. With 10 samples, 0.5 picks index 5 and 0.99 picks index 9, the slowest;
    // min keeps the index in range, and no samples give 0.
    const auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * double(all.size())))];
    };
    std::printf("%.0f %.1f %.1f %ld\n", double(done) / elapsed, pct(0.5), pct(0.99), errors);
    return 0;
}
