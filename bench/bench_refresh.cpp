// The catalogue refresh against its anchor, at several sizes: an answer of N records applied
// by UpdatingScene::updateTables on a fresh database, and the same rows (the refresh's own
// result, from `sqlite3 .dump`) inserted by the sqlite3 command-line tool in one transaction
// on a fresh database with the same tables. The two run interleaved in this one process, the
// order swapped from run to run; each run gives one ratio refresh / tool, and the ratios are
// printed as min / median / max: of the wall time (what the user waits, the commit's disk
// syncs included) and of the CPU time (the refresh's thread against the tool's process, the
// figure that a busy shared machine disturbs least).
//
//   bench_refresh [--runs N] [--sizes 1000,10000,100000] [--dump-dir DIR]
//
// --dump-dir writes the refreshed database's dump of each size to DIR/refresh-<N>.sql, so that
// two builds can be compared byte for byte.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "CatalogueAnswer.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "headless/HeadlessBackend.h"
#include "platform/PlatformInterface1.h"
#include "scene/UpdatingScene.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shared stage, and the shared connection and settings closed before it goes.
struct Stage : bench::Stage {
    ~Stage() {
        database::Database::closeSharedDatabase();
        engine::Settings::instance().close();
    }
};

// A fresh writable directory with its settings and the application's tables; the shared
// connection stays open on it.
std::string freshDataDir(const std::string& name) {
    database::Database::closeSharedDatabase();
    engine::Settings::instance().close();
    const fs::path dir = fs::temp_directory_path() / ("otogi-bench-refresh-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::FileUtils::instance().setWritablePath(dir.string());
    engine::Settings::instance().open(engine::FileUtils::instance().writablePath() +
                                      "settings.json");
    database::createDatabaseTables();
    return engine::FileUtils::instance().writablePath();
}

// Runs sqlite3 on the database with stdin and stdout redirected (no shell in between, so
// the anchor's time is the tool's own); the exit status, -1 when it could not start.
int runSqlite3(const std::vector<std::string>& args, const std::string& in, const std::string& out,
               double* cpuMs = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{"sqlite3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) {
        return -1;
    }
    if (cpuMs) {
        *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return WEXITSTATUS(status);
}

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
    bool ok = false;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Times refresh(const bench::CatalogueAnswer& answer) {
    freshDataDir("tables");
    engine::Ptr<scene::UpdatingScene> s =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    Times times;
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    times.ok = s->updateTables(answer.body);
    const auto t1 = Clock::now();
    times.cpuMs = threadCpuMs() - cpu0;
    times.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    s.reset();
    database::Database::closeSharedDatabase();
    return times;
}

Times tool(const std::string& script) {
    const std::string dir = freshDataDir("cli");
    database::Database::closeSharedDatabase();
    Times times;
    const auto t0 = Clock::now();
    times.ok = runSqlite3({dir + "otogi.db"}, script, "/dev/null", &times.cpuMs) == 0;
    const auto t1 = Clock::now();
    times.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    return times;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

std::vector<int> parseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const int n = std::atoi(item.c_str());
        if (n > 0) {
            sizes.push_back(n);
        }
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::vector<int> sizes{1000, 10000, 100000};
    std::string dumpDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes = parseSizes(argv[++i]);
        } else if (arg == "--dump-dir" && i + 1 < argc) {
            dumpDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_refresh [--runs N] [--sizes 1000,10000,100000] "
                                 "[--dump-dir DIR]\n");
            return 2;
        }
    }
    if (sizes.empty()) {
        std::fprintf(stderr, "bench_refresh: no size given\n");
        return 2;
    }

    Stage stage;
    const fs::path tmp = fs::temp_directory_path();
    std::printf("catalogue refresh against the sqlite3 tool inserting the same rows in one "
                "transaction (%d interleaved runs each)\n",
                runs);
    std::printf("%9s  %-24s %-24s %-17s | %-24s %-24s %s\n", "records", "refresh wall ms",
                "sqlite3 wall ms", "ratio wall", "refresh cpu ms", "sqlite3 cpu ms", "ratio cpu");
    std::printf("%9s  %-24s %-24s %-17s | %-24s %-24s %s\n", "", "min / med / max",
                "min / med / max", "min / med / max", "min / med / max", "min / med / max",
                "min / med / max");
    for (int size : sizes) {
        const bench::CatalogueAnswer answer = bench::makeCatalogueAnswer(size);

        // The rows the refresh leaves, as the tool is given them.
        if (!refresh(answer).ok) {
            std::fprintf(stderr, "bench_refresh: updateTables failed at %d records\n", size);
            return 1;
        }
        const std::string db = engine::FileUtils::instance().writablePath() + "otogi.db";
        const std::string dump = (tmp / "otogi-bench-refresh-dump.sql").string();
        if (runSqlite3({db, ".dump"}, "/dev/null", dump) != 0) {
            std::fprintf(stderr, "bench_refresh: sqlite3 failed (is it installed?)\n");
            return 1;
        }
        if (!dumpDir.empty()) {
            fs::create_directories(dumpDir);
            fs::copy_file(dump, fs::path(dumpDir) / ("refresh-" + std::to_string(size) + ".sql"),
                          fs::copy_options::overwrite_existing);
        }
        std::ifstream in(dump);
        std::string script = "BEGIN;\n";
        int rows = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("INSERT INTO ", 0) == 0) {
                script += line + "\n";
                ++rows;
            }
        }
        script += "COMMIT;\n";
        const std::string scriptPath = (tmp / "otogi-bench-refresh-rows.sql").string();
        std::ofstream(scriptPath) << script;

        tool(scriptPath); // warm-up of both
        refresh(answer);
        std::vector<double> refreshWall, toolWall, wallRatio, refreshCpu, toolCpu, cpuRatio;
        for (int r = 0; r < runs; ++r) {
            Times a, b;
            if (r % 2 == 0) {
                a = refresh(answer);
                b = tool(scriptPath);
            } else {
                b = tool(scriptPath);
                a = refresh(answer);
            }
            if (!a.ok || !b.ok) {
                std::fprintf(stderr, "bench_refresh: a run failed (%s)\n",
                             a.ok ? "sqlite3 on the rows" : "updateTables");
                return 1;
            }
            refreshWall.push_back(a.wallMs);
            toolWall.push_back(b.wallMs);
            wallRatio.push_back(a.wallMs / b.wallMs);
            refreshCpu.push_back(a.cpuMs);
            toolCpu.push_back(b.cpuMs);
            cpuRatio.push_back(b.cpuMs > 0 ? a.cpuMs / b.cpuMs : 0);
        }
        auto cell = [](const std::vector<double>& v, const char* format) {
            const Spread s = spread(v);
            char text[64];
            std::snprintf(text, sizeof text, format, s.min, s.median, s.max);
            return std::string(text);
        };
        const char* ms = "%.1f / %.1f / %.1f";
        const char* ratio = "%.2f / %.2f / %.2f";
        std::printf("%9d  %-24s %-24s %-17s | %-24s %-24s %s   (%d rows)\n", answer.records,
                    cell(refreshWall, ms).c_str(), cell(toolWall, ms).c_str(),
                    cell(wallRatio, ratio).c_str(), cell(refreshCpu, ms).c_str(),
                    cell(toolCpu, ms).c_str(), cell(cpuRatio, ratio).c_str(), rows);
        std::fflush(stdout);
    }
    return 0;
}
