#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace otogi::test {

// The otogi-server of this build run as its own process on a free loopback port over a
// content directory, stopped (SIGTERM) when the object goes. The program is found beside
// the running executable's directory: BUILD/server/otogi-server for BUILD/tests/X or
// BUILD/bench/X.
class ContentServerProcess {
public:
    ContentServerProcess() = default;
    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;
    ~ContentServerProcess() { stop(); }

    // BUILD, the build directory of the running test or benchmark.
    static std::filesystem::path buildDir() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    }
    static std::filesystem::path binary() { return buildDir() / "server" / "otogi-server"; }
    // The small content of the server's own tests (one pack, a few stories and stickers).
    static std::string testContent() {
        return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                "server" / "tests" / "data" / "content-basic")
            .string();
    }

    // Starts the server over `content` with its store in `storeDir`; false when the program
    // is not built or did not report its address (broken content, no port).
    bool start(const std::string& content, const std::string& storeDir) {
        const std::filesystem::path exe = binary();
        if (!std::filesystem::exists(exe) || !std::filesystem::exists(content)) {
            return false;
        }
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        const std::string store = storeDir + "/server-store.sqlite";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(exe.c_str(), exe.c_str(), "--content", content.c_str(), "--store", store.c_str(),
                  "--listen", "127.0.0.1:0", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid_ < 0) {
            close(out[0]);
            return false;
        }
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        const bool got = in && std::fgets(line, sizeof line, in) != nullptr;
        if (in) {
            std::fclose(in);
        } else {
            close(out[0]);
        }
        const std::string text = got ? line : "";
        const std::string marker = "listening on ";
        const size_t at = text.find(marker);
        if (at == std::string::npos) {
            stop();
            return false;
        }
        url_ = text.substr(at + marker.size());
        while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) {
            url_.pop_back();
        }
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    // "http://127.0.0.1:PORT/", the base URL as the application's setting has it.
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

} // namespace otogi::test
