#pragma once

// A throw-away PostgreSQL cluster for one test (tests/support/postgres_cluster.sh): its own
// folder, its own free loopback port, the database "otogi". Tests on it run in parallel.
// skipped() only when the PostgreSQL server is not installed; any other failure to start
// is an error the test reports.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace servertest {

class PostgresCluster {
public:
    PostgresCluster() {
        // Under /tmp itself: the cluster runs as the postgres user when the tests run as
        // root, and that user cannot enter a private temporary folder of root's.
        char pattern[] = "/tmp/otogi-pg-XXXXXX";
        if (!mkdtemp(pattern)) {
            error_ = "cannot make a folder for the cluster";
            return;
        }
        dir_ = pattern;
        int status = 0;
        std::string out = shell("pg_cluster_start " + dir_ + " && echo \"$OTOGI_PG_URL\"", status);
        if (status == 77) {
            skipped_ = true;
            return;
        }
        if (status != 0) {
            error_ = "the cluster did not start: " + out;
            return;
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
            out.pop_back();
        }
        url_ = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    }
    ~PostgresCluster() {
        if (!dir_.empty()) {
            int status = 0;
            shell("pg_cluster_stop " + dir_, status);
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool skipped() const { return skipped_; }
    bool ok() const { return !skipped_ && error_.empty(); }
    const std::string& error() const { return error_; }
    // postgresql://otogi@127.0.0.1:PORT/otogi
    const std::string& url() const { return url_; }

    // The database goes away (a fast shutdown, as a restart begins) and comes back.
    bool halt() {
        int status = 0;
        shell("pg_cluster_halt " + dir_, status);
        return status == 0;
    }
    bool resume() {
        int status = 0;
        shell("pg_cluster_resume " + dir_, status);
        return status == 0;
    }

private:
    static std::string shell(const std::string& command, int& status) {
        const std::string line =
            "bash -c 'source " OTOGI_PG_CLUSTER_SCRIPT " && " + command + "' 2>&1";
        std::string out;
        FILE* p = popen(line.c_str(), "r");
        if (!p) {
            status = -1;
            return out;
        }
        char buffer[512];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        const int raw = pclose(p);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return out;
    }

    std::string dir_;
    std::string url_;
    std::string error_;
    bool skipped_ = false;
};

} // namespace servertest
