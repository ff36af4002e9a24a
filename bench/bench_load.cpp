// The content server under load, on loopback. Two modes:
//
//   bench_load day --base URL --content DIR [--devices 1000] [--connections 64]
//                  [--stories 2] [--label TEXT] [--device-prefix P]
//                  [--check-sqlite FILE | --check-psql URL]
//
// N simulated devices, each on a kept-alive connection of its own, at most `connections`
// at a time (one client thread each), do a day's traffic against URL (an otogi-server or
// nginx in front of several): the first start's catalogue update and its pictures, a second
// update, the stories' file lists and files, reading reports and a sticker purchase
// (DeviceDay). It stops when every device is done and prints requests per second, p50/p99
// latency (all requests, and by kind) and every error (any status but 200, any answer that
// is not what the protocol says). Then the store is checked exactly: every device's balance
// and sticker copies in the database (queried with the sqlite3 or psql tool) must be what
// the device was told, and no having id may have been handed out twice. Exit status 1 when
// anything failed.
//
//   bench_load ratio [--connections 1,64] [--rounds 5] [--seconds 2]
//                    NAME SERVER_URL NGINX_URL [NAME SERVER_URL NGINX_URL ...]
//
// The server against nginx serving the same bytes: each pair of URLs is fetched first to
// check that both answer 200 with the same bytes (or, for an answer holding the server time,
// the same length; "{c}" in a URL is the number of the connection that sends it); then for each
// connection count, rounds in which both are driven in turn for `seconds` each on that many
// kept-alive connections, the order swapped from round to round. Printed: per round requests per
// second and p50/p99 of both and their ratio server / nginx; min / median / max of the ratio over
// the rounds.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DeviceDay.h"
#include "HttpConnection.h"
#include "LatencyLog.h"

// Puts HTTP servers under load from many client threads and prints throughput and latency, in one
// of two modes that main picks from the first argument. In day mode the threads draw device
// numbers from a shared counter and leave outcomes behind, which checkStore then compares with the
// database, read through a child process. In ratio mode drive runs again and again, its connected
// threads released together, and spread condenses the rounds. The threads share no lock: each
// writes results to slots of its own, which are read after the joins. Bad arguments end the
// process at once with status 2, failed runs with 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using bench::HttpAnswer;
using bench::HttpBase;
using bench::HttpConnection;
using bench::LatencyLog;

// Leaves with status 2, so that a script can tell a wrong command line from a run that failed (1).
// Since it never returns, callers need no code for the path after it.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "bench_load: %s\n"
                 "usage: bench_load day --base URL --content DIR [--devices N] "
                 "[--connections N] [--stories N] [--label TEXT] [--device-prefix P] "
                 "[--check-sqlite FILE | --check-psql URL]\n"
                 "       bench_load ratio [--connections 1,64] [--rounds N] [--seconds S] "
                 "NAME SERVER_URL NGINX_URL...\n",
                 why);
    std::exit(2);
}

// Accepts 1 to 10000000, so the result fits an int. "12x" is refused because the parse stops at
// the x, an empty text by the first test, and a number too long for a long by the upper limit, as
// strtol then returns the largest long.
int positive(const char* text, const char* what) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value <= 0 || value > 10000000) {
        usage((std::string(what) + " must be a whole number above 0").c_str());
    }
    return static_cast<int>(value);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs a tool without a shell and returns its standard output; false when it could not run
// or did not exit 0.
bool capture(const std::vector<std::string>& argv, std::string& out, std::string& why) {
    int pipeFds[2];
    // Both ends close on exec, so the tool does not inherit them as stray descriptors. The copy
    // made onto descriptor 1 below loses that flag and stays open in the child.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; the tool's standard error stays the one of this program,
    // so its own messages still reach the terminal.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the tool and returns the error number itself instead of
    // setting errno, which is why the message below is made from its result.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading: while any copy of it is open, read
    // would not report the end of the output and the loop below would hang.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        why = argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    // The output is drained before waitpid. A tool that writes more than the pipe holds would
    // block until someone reads, and waiting for it first would then never end.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit code; it counts as failed too and is reported as exit
    // -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = argv[0] + " failed (exit " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return false;
    }
    return true;
}

// Splits the tools' output into lines and the lines at '|'. "a|5\n\nb|" gives {a, 5} and {b, ""}:
// empty lines are dropped, empty fields kept, and a last line without a newline still counts.
std::vector<std::vector<std::string>> rows(const std::string& text) {
    std::vector<std::vector<std::string>> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            const size_t bar = line.find('|', from);
            // For the last field bar is npos and is passed on as the length, which substr takes as
            // "to the end of the line".
            fields.push_back(line.substr(from, bar == std::string::npos ? bar : bar - from));
            if (bar == std::string::npos) {
                break;
            }
            from = bar + 1;
        }
        result.push_back(std::move(fields));
    }
    return result;
}

// ---- day -------------------------------------------------------------------------------------

struct StoreQuery {
    std::string label;                // what is printed
    std::vector<std::string> command; // the tool and its arguments, the query last
};

// Every balance and copy in the store, for the devices of this run, against what they were
// told. The prefix holds letters, digits and "-" only, so the pattern is plain text.
bool checkStore(const StoreQuery& tool, const std::string& prefix,
                const std::vector<bench::DeviceOutcome>& outcomes) {
    // One condition for both queries, so points and copies are read for the same set of devices.
    // It matches by prefix, so devices of another run whose ids begin the same way are picked up
    // as well.
    const std::string where = " WHERE d.device_id LIKE '" + prefix + "%'";
    const std::string points = "SELECT d.device_id, u.point FROM devices d JOIN users u ON "
                               "u.master_id = d.master_id" +
                               where + " ORDER BY d.device_id;";
    const std::string copies = "SELECT d.device_id, s.seal_having_id, s.seal_id FROM devices d "
                               "JOIN owned_seals s ON s.master_id = d.master_id" +
                               where + " ORDER BY s.seal_having_id;";
    std::string pointsOut;
    std::string copiesOut;
    std::string why;
    std::vector<std::string> a = tool.command;
    std::vector<std::string> b = tool.command;
    a.push_back(points);
    b.push_back(copies);
    // A query that cannot run fails the check, just as a mismatch does. The second is not started
    // when the first has failed, so why names the tool's first failure.
    if (!capture(a, pointsOut, why) || !capture(b, copiesOut, why)) {
        std::printf("  store check (%s): cannot query the store: %s\n", tool.label.c_str(),
                    why.c_str());
        return false;
    }
    std::map<std::string, long long> storedPoints;
    std::map<std::string, std::vector<std::pair<long long, int>>> storedCopies;
    for (const auto& r : rows(pointsOut)) {
        // Rows with another number of fields are passed over. A device missing from the map for
        // that reason is reported below as not in the store.
        if (r.size() == 2) {
            storedPoints[r[0]] = std::atoll(r[1].c_str());
        }
    }
    for (const auto& r : rows(copiesOut)) {
        if (r.size() == 3) {
            storedCopies[r[0]].emplace_back(std::atoll(r[1].c_str()), std::atoi(r[2].c_str()));
        }
    }
    // Every mismatch is counted but only the first 20 are printed, so a store that is wrong
    // throughout does not flood the output; the last line gives the full count.
    long long mismatches = 0;
    auto mismatch = [&](const std::string& line) {
        if (++mismatches <= 20) {
            std::printf("  store check: %s\n", line.c_str());
        }
    };
    // Filled across all devices, so it catches a having id told to two devices as well as one told
    // twice to the same device.
    std::set<long long> told;
    long long copiesTold = 0;
    for (const bench::DeviceOutcome& o : outcomes) {
        auto p = storedPoints.find(o.deviceId);
        if (p == storedPoints.end()) {
            mismatch(o.deviceId + ": no such device in the store");
            continue;
        }
        // Balance and copies are compared only for devices that finished their day, since the
        // figures of one that broke off may lag behind the store. Such a device still fails the
        // run, because runDay wants all of them complete.
        if (o.complete && p->second != o.balance) {
            mismatch(o.deviceId + ": " + std::to_string(p->second) + " points stored, told " +
                     std::to_string(o.balance));
        }
        // The query orders copies by having id, and pairs sort by their first member, so both
        // lists come in the same order and can be compared as whole vectors.
        std::vector<std::pair<long long, int>> expected = o.stickers;
        std::sort(expected.begin(), expected.end());
        for (const auto& [having, sticker] : expected) {
            if (!told.insert(having).second) {
                mismatch("having id " + std::to_string(having) + " was handed out twice");
            }
        }
        copiesTold += static_cast<long long>(expected.size());
        // Indexing the map makes an empty list for a device without rows, so a device that was
        // told of no stickers matches a store that holds none for it.
        if (o.complete && storedCopies[o.deviceId] != expected) {
            mismatch(o.deviceId + ": " + std::to_string(storedCopies[o.deviceId].size()) +
                     " sticker copies stored, " + std::to_string(expected.size()) +
                     " told (or other having ids)");
        }
    }
    // Finds what the loop over the outcomes cannot: devices in the store that this run did not
    // simulate. With 1000 left from an earlier run under the same prefix and 500 now, every told
    // device may match and the check still fails here.
    if (storedPoints.size() != outcomes.size()) {
        mismatch(std::to_string(storedPoints.size()) + " devices of this run in the store, " +
                 std::to_string(outcomes.size()) + " simulated");
    }
    if (mismatches == 0) {
        std::printf("  store check (%s): %zu devices, their points and %lld sticker copies "
                    "exactly as told, no having id twice\n",
                    tool.label.c_str(), outcomes.size(), copiesTold);
        return true;
    }
    std::printf("  store check (%s): %lld mismatches\n", tool.label.c_str(), mismatches);
    return false;
}

// Checks all arguments before the first request, runs the devices on a pool of threads, merges
// what the threads recorded, prints it and checks the store if asked. Returns the exit status.
int runDay(int argc, char** argv) {
    std::string base;
    std::string content;
    std::string label = "load";
    std::string prefix;
    int devices = 1000;
    int connections = 64;
    int stories = 2;
    std::optional<StoreQuery> store;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Holds i by reference and moves it on, so the loop does not take the value for the next
        // option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage((a + " needs a value").c_str());
            }
            return argv[++i];
        };
        if (a == "--base") {
            base = value();
        } else if (a == "--content") {
            content = value();
        } else if (a == "--devices") {
            devices = positive(value(), "--devices");
        } else if (a == "--connections") {
            connections = positive(value(), "--connections");
        } else if (a == "--stories") {
            stories = positive(value(), "--stories");
        } else if (a == "--label") {
            label = value();
        } else if (a == "--device-prefix") {
            prefix = value();
        } else if (a == "--check-sqlite") {
            const std::string file = value();
            store = StoreQuery{
                "sqlite3 " + file,
                {"sqlite3", "-readonly", "-batch", "-noheader", "-separator", "|", file}};
        } else if (a == "--check-psql") {
            // -A, -t and -F make psql print bare rows with '|' between the fields, the form that
            // rows() splits. "-c" has to stay last, because checkStore appends the query as its
            // argument.
            store = StoreQuery{"psql",
                               {"psql", "-X", "-q", "-A", "-t", "-F", "|", "-d", value(), "-c"}};
        } else {
            usage(("unknown argument " + a).c_str());
        }
    }
    HttpBase address;
    if (!HttpBase::parse(base, address)) {
        usage("--base must be an address http://HOST:PORT/");
    }
    if (content.empty()) {
        usage("--content names the content folder the server serves");
    }
    // Process id and clock together give each run device ids of its own, so repeated runs against
    // one store start with new devices and the check does not count old ones.
    if (prefix.empty()) {
        prefix = "load-" + std::to_string(getpid()) + "-" +
                 std::to_string(std::chrono::system_clock::now().time_since_epoch().count() %
                                1000000000) +
                 "-";
    }
    // The prefix is pasted into the SQL text, where a quote would end the string and '%' or '_'
    // would act as a wildcard in LIKE. The test covers given and generated prefixes alike.
    for (char c : prefix) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
            usage("--device-prefix may hold letters, digits and '-' only");
        }
    }
    // More threads than devices would find nothing to do: with 10 devices and 64 connections, 10
    // threads are started.
    connections = std::min(connections, devices);

    bench::ContentFiles files(content);
    bench::DeviceDay day(files, stories);
    // Both vectors get their full size before the threads start and never grow, so references into
    // them stay valid. Outcomes have a slot per device, records one per thread, which a thread
    // goes on filling from device to device.
    std::vector<bench::DeviceOutcome> outcomes(static_cast<size_t>(devices));
    std::vector<bench::DayRecord> records(static_cast<size_t>(connections));
    std::atomic<int> next{0};
    std::atomic<int> reconnected{0};
    std::printf("%s: %d devices, %d at a time (a kept-alive connection each), %d "
                "stories each, against %s\n",
                label.c_str(), devices, connections, stories, base.c_str());
    std::fflush(stdout);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            for (;;) {
                // Each number goes to exactly one thread, and a thread that finishes early simply
                // takes the next. With 3 devices and 2 threads the counter hands out 0, 1, 2 and
                // then 3 and 4, which tell the two threads to stop.
                const int n = next.fetch_add(1);
                if (n >= devices) {
                    return;
                }
                char id[64];
                // Padded to six digits, so device 7 under the prefix "load-" becomes "load-000007"
                // and ids sort by number up to 999999.
                std::snprintf(id, sizeof id, "%s%06d", prefix.c_str(), n);
                // Made anew for each device and closed at the end of the pass, so at most one
                // connection per thread is open at a time.
                HttpConnection connection(address);
                outcomes[static_cast<size_t>(n)] =
                    day.run(connection, id, n, records[static_cast<size_t>(t)]);
                if (connection.connects() > 1) {
                    reconnected.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const double wall = seconds(Clock::now() - start);

    // Quantiles cannot be worked out from the threads' own quantiles, so the logs themselves are
    // merged first and p50 and p99 taken from the whole.
    bench::DayRecord all;
    for (bench::DayRecord& r : records) {
        all.all.merge(r.all);
        for (int k = 0; k < bench::kRequestKinds; ++k) {
            all.byKind[static_cast<size_t>(k)].merge(r.byKind[static_cast<size_t>(k)]);
        }
        all.errorCount += r.errorCount;
        all.bytes += r.bytes;
        for (const std::string& e : r.errors) {
            // The texts are capped while errorCount goes on counting, so the difference between
            // the two is what "and more" prints below.
            if (all.errors.size() < bench::DayRecord::kKeptErrors) {
                all.errors.push_back(e);
            }
        }
    }
    long long complete = 0;
    long long paid = 0;
    long long bought = 0;
    long long refused = 0;
    for (const bench::DeviceOutcome& o : outcomes) {
        complete += o.complete ? 1 : 0;
        paid += o.readingsPaid;
        bought += o.purchasesMade;
        refused += o.purchasesRefused;
    }
    const double requests = static_cast<double>(all.all.count());
    std::printf("  %zu requests in %.2f s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms; "
                "%.1f MB received\n",
                all.all.count(), wall, requests / wall, all.all.quantileMs(0.5),
                all.all.quantileMs(0.99), static_cast<double>(all.bytes) / 1e6);
    for (int k = 0; k < bench::kRequestKinds; ++k) {
        LatencyLog& log = all.byKind[static_cast<size_t>(k)];
        std::printf("    %-27s %8zu   p50 %7.2f ms   p99 %7.2f ms\n",
                    bench::requestKindName(static_cast<bench::RequestKind>(k)), log.count(),
                    log.quantileMs(0.5), log.quantileMs(0.99));
    }
    std::printf("  errors: %lld\n", all.errorCount);
    for (const std::string& e : all.errors) {
        std::printf("    %s\n", e.c_str());
    }
    if (all.errorCount > static_cast<long long>(all.errors.size())) {
        std::printf("    (and %lld more)\n",
                    all.errorCount - static_cast<long long>(all.errors.size()));
    }
    std::printf("  devices done: %lld of %d; readings paid %lld; stickers bought %lld, "
                "refused for the balance %lld; devices whose connection was opened again: %d\n",
                complete, devices, paid, bought, refused, reconnected.load());
    bool ok = all.errorCount == 0 && complete == devices;
    if (store) {
        // checkStore stands on the left of && so that it runs, and prints its findings, even when
        // the traffic has already failed.
        ok = checkStore(*store, prefix, outcomes) && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// ---- ratio -----------------------------------------------------------------------------------

struct Side {
    // Good answers per second; answers that failed the check in drive count in errors and in
    // neither the rate nor the latencies.
    double rps = 0;
    double p50 = 0;
    double p99 = 0;
    long long errors = 0;
};

// "{c}" in a URL's path stands for the connection's number: each connection may be a
// device of its own (a device's own requests wait for each other on its account's row).
HttpBase forConnection(HttpBase url, int connection) {
    // The URL came in by value, so each connection edits its own copy: "/user/{c}/list" becomes
    // "/user/3/list" for connection 3. Only the first "{c}" is replaced, and a URL without one is
    // returned as it was.
    const size_t at = url.prefix.find("{c}");
    if (at != std::string::npos) {
        url.prefix.replace(at, 3, std::to_string(connection));
    }
    return url;
}

// `connections` kept-alive connections, each a thread sending the next request as soon as
// the last answer is in, for `duration`. Answers must be 200 with `size` bytes.
Side drive(const HttpBase& url, int connections, double duration, size_t size,
           std::string& firstError) {
    std::vector<LatencyLog> logs(static_cast<size_t>(connections));
    std::vector<long long> errors(static_cast<size_t>(connections), 0);
    std::vector<std::string> why(static_cast<size_t>(connections));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // A plain variable, although every thread reads it: it is written before go is set, and the
    // threads read it only after they have seen go. Setting go first would be a data race.
    Clock::time_point deadline;
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            HttpConnection c(forConnection(url, t));
            HttpAnswer a;
            // Connected before the clock starts.
            c.get("", a);
            // Counted whether or not the first request worked; otherwise one refused connection
            // would leave the main thread waiting for ready forever.
            ready.fetch_add(1);
            while (!go.load()) {
                std::this_thread::yield();
            }
            LatencyLog& log = logs[static_cast<size_t>(t)];
            for (;;) {
                const auto sent = Clock::now();
                // The deadline is tested only before sending, so a request under way is finished
                // and counted. That is why the rate is divided by the time measured after the
                // joins and not by duration.
                if (sent >= deadline) {
                    return;
                }
                const bool ok = c.get("", a);
                const auto got = Clock::now();
                if (!ok || a.status != 200 || a.body.size() != size) {
                    ++errors[static_cast<size_t>(t)];
                    // Keeps the first reason per thread; a server that is down would otherwise
                    // build a new text for each of a great many failures.
                    if (why[static_cast<size_t>(t)].empty()) {
                        why[static_cast<size_t>(t)] =
                            ok ? "status " + std::to_string(a.status) + ", " +
                                     std::to_string(a.body.size()) + " bytes"
                               : c.error();
                    }
                    continue;
                }
                log.add(std::chrono::duration_cast<std::chrono::microseconds>(got - sent).count());
            }
        });
    }
    while (ready.load() < connections) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = Clock::now();
    deadline = start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
    go.store(true);
    for (std::thread& t : threads) {
        t.join();
    }
    const double elapsed = seconds(Clock::now() - start);
    LatencyLog all;
    Side side;
    for (int t = 0; t < connections; ++t) {
        all.merge(logs[static_cast<size_t>(t)]);
        side.errors += errors[static_cast<size_t>(t)];
        // Filled only while it is empty, so a caller that passes the same string again keeps the
        // earliest reason. In runRatio that spans the warm-up and all rounds of one connection
        // count.
        if (firstError.empty()) {
            firstError = why[static_cast<size_t>(t)];
        }
    }
    side.rps = static_cast<double>(all.count()) / elapsed;
    side.p50 = all.quantileMs(0.5);
    side.p99 = all.quantileMs(0.99);
    return side;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

// Takes a copy to sort, so the caller's rounds keep their order. An even count has no middle value
// and gets the mean of the two around it: 1, 2, 4, 9 gives 3. The list must not be empty, which
// holds because there is at least one round.
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

std::vector<int> counts(const std::string& text) {
    std::vector<int> out;
    size_t start = 0;
    // "<=" lets an empty last item through to positive(), which refuses it: "1," is an error,
    // while "1,64" gives 1 and 64 and ends with start at 5, past the size of 4.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        out.push_back(positive(text.substr(start, comma - start).c_str(), "--connections"));
        start = comma + 1;
    }
    return out;
}

// Measures each case at each connection count and collects one table row per pair. A case whose
// two URLs do not agree is reported and left out, the remaining ones still run, and the exit
// status becomes 1.
int runRatio(int argc, char** argv) {
    std::vector<int> connectionCounts = {1, 64};
    int rounds = 5;
    double duration = 2;
    std::vector<std::string> cases;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--connections" || a == "--rounds" || a == "--seconds") && i + 1 >= argc) {
            usage((a + " needs a value").c_str());
        }
        if (a == "--connections") {
            connectionCounts = counts(argv[++i]);
        } else if (a == "--rounds") {
            rounds = positive(argv[++i], "--rounds");
        } else if (a == "--seconds") {
            duration = std::atof(argv[++i]);
            // atof gives 0 for text that is no number, which lands here. Written as a negation,
            // the test also refuses "nan", for which any comparison is false.
            if (!(duration > 0)) {
                usage("--seconds must be above 0");
            }
        } else {
            cases.push_back(a);
        }
    }
    if (cases.empty() || cases.size() % 3 != 0) {
        usage("name the cases as NAME SERVER_URL NGINX_URL");
    }
    struct Row {
        std::string name;
        int connections;
        // All three figures are kept for each measure, but the table prints the spread only for
        // the ratio and the median for the rest.
        Spread ratio, serverRps, nginxRps, serverP50, serverP99, nginxP50, nginxP99;
    };
    std::vector<Row> table;
    bool ok = true;
    for (size_t c = 0; c < cases.size(); c += 3) {
        const std::string& name = cases[c];
        HttpBase server;
        HttpBase nginx;
        if (!HttpBase::parse(cases[c + 1], server) || !HttpBase::parse(cases[c + 2], nginx)) {
            usage(("the URLs of " + name + " must be http://HOST:PORT/PATH").c_str());
        }
        HttpAnswer a;
        HttpAnswer b;
        HttpConnection ca(forConnection(server, 0));
        HttpConnection cb(forConnection(nginx, 0));
        if (!ca.get("", a) || !cb.get("", b) || a.status != 200 || b.status != 200) {
            std::printf("%s: both must answer 200 (server %d %s, nginx %d %s)\n", name.c_str(),
                        a.status, ca.error().c_str(), b.status, cb.error().c_str());
            ok = false;
            continue;
        }
        // Equal length is required because drive checks answers by length alone, against this one
        // size for both sides. Different lengths would also mean comparing unequal amounts of
        // work.
        if (a.body.size() != b.body.size()) {
            std::printf("%s: the server's answer has %zu bytes, nginx's %zu: not the same "
                        "answer\n",
                        name.c_str(), a.body.size(), b.body.size());
            ok = false;
            continue;
        }
        const bool same = a.body == b.body;
        std::printf("%s: %zu bytes (%s; server %s, nginx %s)\n", name.c_str(), a.body.size(),
                    same ? "the same bytes" : "the same length, its server time aside",
                    a.contentType.c_str(), b.contentType.c_str());
        for (int conns : connectionCounts) {
            std::string why;
            // Warm-up: connections, caches, the servers' threads.
            drive(server, conns, 0.3, a.body.size(), why);
            drive(nginx, conns, 0.3, a.body.size(), why);
            std::vector<double> ratio, sRps, nRps, s50, s99, n50, n99;
            for (int r = 0; r < rounds; ++r) {
                Side s;
                Side n;
                // The server goes first in rounds 1, 3, 5 and nginx in the others, so that a
                // machine slowly warming up or a cache filled by the side before does not favour
                // the same one each time.
                if (r % 2 == 0) {
                    s = drive(server, conns, duration, a.body.size(), why);
                    n = drive(nginx, conns, duration, a.body.size(), why);
                } else {
                    n = drive(nginx, conns, duration, a.body.size(), why);
                    s = drive(server, conns, duration, a.body.size(), why);
                }
                std::printf("  %2d conn, round %d: server %8.0f req/s p50 %6.3f p99 %7.3f ms | "
                            "nginx %8.0f req/s p50 %6.3f p99 %7.3f ms | ratio %.3f%s\n",
                            conns, r + 1, s.rps, s.p50, s.p99, n.rps, n.p50, n.p99, s.rps / n.rps,
                            s.errors + n.errors ? "  ERRORS" : "");
                if (s.errors + n.errors) {
                    std::printf("    errors: server %lld, nginx %lld (%s)\n", s.errors, n.errors,
                                why.c_str());
                    // The round still goes into the medians, so the table is complete, but the
                    // exit status tells that its figures include failures.
                    ok = false;
                }
                std::fflush(stdout);
                // The ratio is taken within a round, where both sides ran one after the other, and
                // only then summarised. Server rates of 100, 200, 300 against 200, 100, 400 give
                // 0.5, 2 and 0.75, so a median of 0.75, while the medians of the rates (200 and
                // 200) would give 1.
                ratio.push_back(s.rps / n.rps);
                sRps.push_back(s.rps);
                nRps.push_back(n.rps);
                s50.push_back(s.p50);
                s99.push_back(s.p99);
                n50.push_back(n.p50);
                n99.push_back(n.p99);
            }
            table.push_back({name, conns, spread(ratio), spread(sRps), spread(nRps), spread(s50),
                             spread(s99), spread(n50), spread(n99)});
        }
    }
    // Printed as a Markdown table after all cases are done, so it can be pasted as it is, apart
    // from the lines per round above it.
    std::printf("\n| case | conn | server / nginx req/s (min / median / max) | server req/s | "
                "nginx req/s | server p50 / p99 ms | nginx p50 / p99 ms |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const Row& r : table) {
        std::printf("| %s | %d | %.3f / %.3f / %.3f | %.0f | %.0f | %.3f / %.3f | %.3f / %.3f |\n",
                    r.name.c_str(), r.connections, r.ratio.min, r.ratio.median, r.ratio.max,
                    r.serverRps.median, r.nginxRps.median, r.serverP50.median, r.serverP99.median,
                    r.nginxP50.median, r.nginxP99.median);
    }
    std::printf("(req/s and latencies: medians over the rounds)\n");
    return ok ? 0 : 1;
}

} // namespace

// Passes argv on whole; both modes start reading at index 2, behind the program name and the mode.
int main(int argc, char** argv) {
    if (argc < 2) {
        usage("name a mode: day or ratio");
    }
    const std::string mode = argv[1];
    if (mode == "day") {
        return runDay(argc, argv);
    }
    if (mode == "ratio") {
        return runRatio(argc, argv);
    }
    usage(("unknown mode " + mode).c_str());
}
