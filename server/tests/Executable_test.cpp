// The otogi-server program itself: it prints where it listens, serves, stops cleanly on
// SIGTERM, and refuses broken content with exit status 2.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>

#include "ServerTestSupport.h"

namespace {

using namespace servertest;

// A started program with its standard output and error read through pipes.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv;
            std::string exe = OTOGI_SERVER_EXECUTABLE;
            argv.push_back(exe.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // Reads standard output up to the first line feed (or 20 seconds).
    std::string firstLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            char c;
            if (read(out_, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }

    // Waits for the exit and returns its status (-1 for a signal or a failure).
    int wait() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(err_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    void signal(int s) { kill(pid_, s); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
};

TEST(Executable, ListensOnAFreePortServesAndStopsOnSigterm) {
    TempDir temp;
    Program p({"--content", (testData() / "content-basic").string(), "--store",
               (temp.path() / "store.db").string(), "--listen", "127.0.0.1:0", "--quiet"});
    const std::string line = p.firstLine();
    const std::string prefix = "otogi-server: listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    ASSERT_EQ(line.back(), '/') << line;
    const int port = std::atoi(line.c_str() + prefix.size());
    ASSERT_GT(port, 0) << line;

    HttpResult r = httpGet(port, "//server/getTaleDataList.cgi?pid=1&tid=2&sam=0");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "id|1\n1\nid|2\n1|1\nid|3\n0|0\nid|4\n1|0\n");

    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(fs::exists(temp.path() / "store.db"));
}

TEST(Executable, RefusesBrokenContentWithStatus2) {
    TempDir temp;
    const fs::path content = temp.path() / "content";
    ASSERT_TRUE(assembleContent({"content-basic"}, content));
    fs::remove(content / "stories/01_001/Story_01_001_02_Page.jpg");
    Program p({"--content", content.string(), "--store", (temp.path() / "store.db").string(),
               "--listen", "127.0.0.1:0"});
    EXPECT_EQ(p.wait(), 2);
    const std::string errors = p.errors();
    EXPECT_NE(errors.find("otogi-server: error: stories/01_001:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("is broken; nothing is served"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(temp.path() / "store.db"));
}

TEST(Executable, ABadCommandLineIsStatus2AndAnUnusableStoreStatus1) {
    TempDir temp;
    Program usage({"--content", (testData() / "content-basic").string()});
    EXPECT_EQ(usage.wait(), 2);
    EXPECT_NE(usage.errors().find("--store FILE is required"), std::string::npos);

    Program store({"--content", (testData() / "content-basic").string(), "--store",
                   (temp.path() / "no-such-dir" / "store.db").string(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(store.wait(), 1);
    EXPECT_NE(store.errors().find("cannot open the store"), std::string::npos);
}

// A PostgreSQL store that cannot be reached stops the start like an unusable file; the
// message names the database and its cause, with the connection string's password masked.
TEST(Executable, AnUnreachableDatabaseIsStatus1AndItsPasswordIsNeverPrinted) {
    Program server({"--content", (testData() / "content-basic").string(), "--store",
                    "postgresql://otogi:s3cret-word@127.0.0.1:1/otogi?connect_timeout=2",
                    "--listen", "127.0.0.1:0"});
    EXPECT_EQ(server.wait(), 1);
    const std::string errors = server.errors();
    EXPECT_NE(errors.find("cannot open the store postgresql://otogi:***@127.0.0.1:1/otogi"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("127.0.0.1"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
}

TEST(Executable, ASecondServerOnTheSameAddressFailsWithTheCause) {
    TempDir temp;
    Program first({"--content", (testData() / "content-basic").string(), "--store",
                   (temp.path() / "one.db").string(), "--listen", "127.0.0.1:0", "--quiet"});
    const std::string line = first.firstLine();
    const std::string prefix = "otogi-server: listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string port = std::to_string(std::atoi(line.c_str() + prefix.size()));

    Program second({"--content", (testData() / "content-basic").string(), "--store",
                    (temp.path() / "two.db").string(), "--listen", "127.0.0.1:" + port, "--quiet"});
    EXPECT_EQ(second.wait(), 1);
    const std::string errors = second.errors();
    EXPECT_NE(errors.find("otogi-server: cannot listen on 127.0.0.1:" + port + ": address in use"),
              std::string::npos)
        << errors;
    // The first one still has the port to itself.
    EXPECT_EQ(httpGet(std::atoi(port.c_str()), "/server/health").status, 200);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
}

} // namespace
