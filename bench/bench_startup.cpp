// Start-up of the otogi executable, run after run: fork/exec, read its stderr, and note
// when it reports its first frame ("otogi: first frame after X ms (headless|window)").
//
//   bench_startup [--runs N] [--warmup N] [--window] [--otogi PATH] [--anchor PATH]
//
// Headless: `otogi --headless --data-dir <fresh dir> --script <"quit">`, which exits
// right after its first frame; the whole-process wall time is fork to exit.
// Window (--window, needs a display, e.g. under `xvfb-run -a`): `otogi --data-dir <fresh
// dir>`, sent SIGTERM once the line is seen (SIGKILL if it lingers).
//
// Per run it records X (what otogi measures from its own static initialisation), the wall
// time from fork to the line, and (headless) the wall time from fork to exit; then prints
// the median, min and max of each. Each run is paired with a run of the anchor
// (first_frame_anchor, a bare SDL program that presents one frame: from a software
// renderer headless, from SDL's default renderer in a 1280x720 window with --window), the
// two interleaved and their order swapped from run to run, and the ratio otogi / anchor of
// the wall time from fork
// to the first frame is printed as min / median / max. Warm-up runs (default 1) are made and not
// counted, so a cold font or disk cache does not skew the figures.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct RunResult {
    bool ok = false;
    double reported = 0; // X from the log line
    double toLine = 0;   // fork to the line
    double toExit = 0;   // fork to exit (headless only)
    std::string failure;
};

// In $TMPDIR when set (a tmpfs there takes the disk's syncs of a first launch out of the
// figure), else /tmp.
std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/otogi-bench-XXXXXX";
    const char* d = mkdtemp(pattern.data());
    return d ? d : "";
}

// Parses "otogi: first frame after X ms (mode)" out of a line.
std::optional<double> firstFrameMs(const std::string& line, const std::string& mode,
                                   const std::string& who) {
    const std::string head = who + ": first frame after ";
    auto at = line.find(head);
    if (at == std::string::npos || line.find("(" + mode + ")") == std::string::npos) {
        return std::nullopt;
    }
    return std::strtod(line.c_str() + at + head.size(), nullptr);
}

RunResult runOnce(const std::string& otogi, bool window, bool anchor = false) {
    RunResult r;
    std::string work = makeTempDir();
    if (work.empty()) {
        r.failure = "cannot make a temporary directory";
        return r;
    }
    std::string dataDir = work + "/data";
    std::string script = work + "/quit.scenario";
    std::ofstream(script) << "quit\n";

    std::vector<std::string> args = {otogi};
    if (!window && !anchor) {
        args.push_back("--headless");
    }
    if (window && anchor) {
        args.push_back("--window");
    }
    if (!anchor) {
        // The first-frame line is an account of the run, which otogi prints only when asked.
        args.insert(args.end(), {"--verbose", "--data-dir", dataDir});
    }
    if (!window && !anchor) {
        args.insert(args.end(), {"--script", script});
    }
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        r.failure = "pipe failed";
        return r;
    }
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
        }
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        r.failure = "fork failed";
        return r;
    }

    const std::string mode = window ? "window" : "headless";
    const auto deadline = start + std::chrono::seconds(30);
    std::string pending;
    std::string tail; // the last lines, for a failure message
    bool seen = false;
    bool signalled = false;
    char buf[4096];
    while (true) {
        int left = int(std::max<long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready <= 0) {
            r.failure = "no first frame within 30 s";
            kill(pid, SIGKILL);
            break;
        }
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break; // the process closed stderr (exited)
        }
        pending.append(buf, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            tail = line;
            if (!seen) {
                if (auto ms = firstFrameMs(line, mode, anchor ? "anchor" : "otogi")) {
                    r.toLine = msBetween(start, Clock::now());
                    r.reported = *ms;
                    seen = true;
                }
            }
        }
        if (seen && window && !signalled) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    close(fds[0]);

    int status = 0;
    if (window && signalled) {
        // Give it a moment to leave by itself, then make sure.
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            usleep(10000);
        }
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    } else {
        waitpid(pid, &status, 0);
    }
    r.toExit = msBetween(start, Clock::now());
    std::error_code ec;
    std::filesystem::remove_all(work, ec);

    if (!seen) {
        if (r.failure.empty()) {
            r.failure = "no first-frame line; last line: " + tail;
        }
        return r;
    }
    if (!window && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        r.failure = args[0] + " did not exit cleanly; last line: " + tail;
        return r;
    }
    r.ok = true;
    return r;
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

void printRow(const char* what, const std::vector<double>& v) {
    Stats s = stats(v);
    std::printf("  %-38s median %8.1f ms   min %8.1f   max %8.1f\n", what, s.median, s.min, s.max);
}

int usage() {
    std::fprintf(stderr, "usage: bench_startup [--runs N] [--warmup N] [--window] [--otogi PATH] "
                         "[--anchor PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int warmup = 1;
    bool window = false;
    std::string otogi = OTOGI_EXECUTABLE;
    std::string anchorPath = OTOGI_ANCHOR_EXECUTABLE;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--window") {
            window = true;
        } else if ((a == "--runs" || a == "--warmup" || a == "--otogi" || a == "--anchor") &&
                   i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--otogi") {
                otogi = v;
            } else if (a == "--anchor") {
                anchorPath = v;
            } else {
                int n = std::atoi(v.c_str());
                if (n < 0 || (a == "--runs" && n < 1)) {
                    return usage();
                }
                (a == "--runs" ? runs : warmup) = n;
            }
        } else {
            return usage();
        }
    }
    if (window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup: --window needs a display; run it under "
                             "`xvfb-run -a` where there is none\n");
        return 2;
    }

    std::vector<double> reported, toLine, toExit, anchorLine, ratio;
    for (int i = 0; i < warmup + runs; ++i) {
        // Runs alternate which of the two goes first.
        RunResult a;
        if (i % 2 == 1) {
            a = runOnce(anchorPath, window, true);
        }
        RunResult r = runOnce(otogi, window);
        if (i % 2 == 0) {
            a = runOnce(anchorPath, window, true);
        }
        if (!r.ok || !a.ok) {
            std::fprintf(stderr, "bench_startup: run %d: %s\n", i + 1,
                         (r.ok ? a : r).failure.c_str());
            return 1;
        }
        if (i < warmup) {
            continue;
        }
        reported.push_back(r.reported);
        toLine.push_back(r.toLine);
        toExit.push_back(r.toExit);
        anchorLine.push_back(a.toLine);
        ratio.push_back(r.toLine / a.toLine);
    }

    std::printf("otogi start-up, %s, %d runs (after %d warm-up), %ld CPUs\n",
                window ? "window" : "headless", runs, warmup, sysconf(_SC_NPROCESSORS_ONLN));
    printRow("first frame, as otogi reports it", reported);
    printRow("first frame, wall time from fork", toLine);
    if (!window) {
        printRow("whole process (\"quit\"), fork to exit", toExit);
    }
    printRow("anchor: first frame, from fork", anchorLine);
    Stats q = stats(ratio);
    std::printf("  ratio otogi / anchor, fork to first frame: %.2f / %.2f / %.2f "
                "(min / median / max)\n",
                q.min, q.median, q.max);
    return 0;
}
