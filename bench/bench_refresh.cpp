// The catalogue refresh against its anchor, at several sizes: an answer of N records applied
// by UpdatingScene::updateTables on a fresh database, and the same rows (the refresh's own
// result, from `sqlite3 .dump`) inserted by the sqlite3 command-line tool in one transaction
// on a fresh database with the same tables. The two run interleaved in this one process, the
// order swapped from run to run; each run gives one ratio refresh / tool, and the ratios are
// printed as min / median / max.
//
//   bench_refresh [--runs N] [--sizes 1000,10000,100000] [--dump-dir DIR]
//
// --dump-dir writes the refreshed database's dump of each size to DIR/refresh-<N>.sql, so that
// two builds can be compared byte for byte.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

// The engine as the application runs it, headless, with its log silenced (a line per record
// would time the terminal; each line is still formatted).
struct Stage {
    Stage() {
        engine::setLogToStderr(false);
        engine::Director::instance().reset();
        backend = std::make_unique<engine::HeadlessBackend>(engine::Size(1280, 720));
        PlatformInterface1::setResolution(6);
        PlatformInterface1::setDevice(5);
        engine::FileUtils& files = engine::FileUtils::instance();
        files.setResourceRoot(OTOGI_RESOURCE_DIR);
        files.setSearchPaths({"images"});
        files.setSearchResolutionsOrder({"android"});
        scene = engine::Scene::create();
        engine::Director::instance().runWithScene(scene);
    }
    ~Stage() {
        database::Database::closeSharedDatabase();
        engine::Settings::instance().close();
        scene.reset();
        backend.reset();
        engine::Director::instance().reset();
    }
    std::unique_ptr<engine::HeadlessBackend> backend;
    engine::Ptr<engine::Scene> scene;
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
int runSqlite3(const std::vector<std::string>& args, const std::string& in,
               const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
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
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

double refreshMs(const bench::CatalogueAnswer& answer, bool* ok = nullptr) {
    freshDataDir("tables");
    engine::Ptr<scene::UpdatingScene> s =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    const auto t0 = Clock::now();
    const bool done = s->updateTables(answer.body);
    const auto t1 = Clock::now();
    if (ok) {
        *ok = done;
    }
    s.reset();
    database::Database::closeSharedDatabase();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double toolMs(const std::string& script, bool* ok = nullptr) {
    const std::string dir = freshDataDir("cli");
    database::Database::closeSharedDatabase();
    const auto t0 = Clock::now();
    const int status = runSqlite3({dir + "otogi.db"}, script, "/dev/null");
    const auto t1 = Clock::now();
    if (ok) {
        *ok = status == 0;
    }
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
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
    int runs = 5;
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
            std::fprintf(stderr,
                         "usage: bench_refresh [--runs N] [--sizes 1000,10000,100000] "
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
    std::printf("%9s  %-28s  %-28s  %s\n", "records", "refresh ms (min/med/max)",
                "sqlite3 ms (min/med/max)", "ratio refresh/sqlite3 (min/med/max)");
    for (int size : sizes) {
        const bench::CatalogueAnswer answer = bench::makeCatalogueAnswer(size);

        // The rows the refresh leaves, as the tool is given them.
        bool ok = false;
        refreshMs(answer, &ok);
        if (!ok) {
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

        toolMs(scriptPath); // warm-up of both
        refreshMs(answer);
        std::vector<double> refresh, tool, ratio;
        for (int r = 0; r < runs; ++r) {
            double a = 0, b = 0;
            bool toolOk = true;
            if (r % 2 == 0) {
                a = refreshMs(answer);
                b = toolMs(scriptPath, &toolOk);
            } else {
                b = toolMs(scriptPath, &toolOk);
                a = refreshMs(answer);
            }
            if (!toolOk) {
                std::fprintf(stderr, "bench_refresh: sqlite3 failed on the rows\n");
                return 1;
            }
            refresh.push_back(a);
            tool.push_back(b);
            ratio.push_back(a / b);
        }
        const Spread sa = spread(refresh), sb = spread(tool), sr = spread(ratio);
        char ca[64], cb[64];
        std::snprintf(ca, sizeof ca, "%.1f / %.1f / %.1f", sa.min, sa.median, sa.max);
        std::snprintf(cb, sizeof cb, "%.1f / %.1f / %.1f", sb.min, sb.median, sb.max);
        std::printf("%9d  %-28s  %-28s  %.2f / %.2f / %.2f   (%d rows)\n", answer.records, ca, cb,
                    sr.min, sr.median, sr.max, rows);
        std::fflush(stdout);
    }
    return 0;
}
